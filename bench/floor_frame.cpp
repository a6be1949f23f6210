// The toolkit's floor for the start-up benchmark: the least a wxWidgets program does to show
// a frame and say one line. It writes "Welcome." to the file named by ORVANE_SPEECH_LOG
// (standard output without it), as the program's speech does, and then waits in its loop.
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

class FloorApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Floor", wxDefaultPosition, wxSize(480, 380));
        new wxPanel(frame);
        frame->Show(true);
        const char* path = std::getenv("ORVANE_SPEECH_LOG");
        std::FILE* out = path && *path ? std::fopen(path, "a") : stdout;
        if (!out) return false;
        std::fputs("Welcome.\n", out);
        std::fflush(out);
        if (out != stdout) std::fclose(out);
        return true;
    }
};

wxIMPLEMENT_APP(FloorApp);
