/*
 * Holds a lock file while a SingleInstance lives, so that a second copy can tell the first is
 * running. The constructor throws if an existing file names a live process, otherwise removes that
 * file, then creates its own and writes its process number. The open handle marks ownership:
 * cleanup(), also run by the destructor, deletes the file only while the handle is held.
 */
#include "app/app_checker.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <wx/msgdlg.h>

#include "common/fileio.h"
#include "common/text_format.h"

namespace fs = std::filesystem;

namespace orvane::app_checker {
namespace {

bool process_exists(long long pid) {
    // kill() reads zero and negative numbers as process groups, and a larger value would be cut on
    // conversion: 4294967297 would become 1.
    if (pid <= 0 || pid > 0x7fffffff) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno == EPERM;  // alive, but someone else's
}

}  // namespace

SingleInstance::SingleInstance(const std::string& app_name)
    : app_name_(app_name), lock_file_path_(fs::temp_directory_path() / (app_name + ".lock")) {
    if (!text::is_plain_name(app_name + ".lock")) throw std::invalid_argument("application name is not a plain name");
    auto read = fileio::read_file(lock_file_path_);
    if (read.status != fileio::ReadStatus::missing) {
        long long pid = 0;
        if (read.ok() && text::parse_int(read.data, pid) && process_exists(pid))
            throw AlreadyRunning("Aplikasi '" + app_name + "' sudah berjalan dengan PID " + std::to_string(pid) + ".");
        // A failed removal is not reported here; the exclusive open below then finds the file and
        // reports a running copy.
        std::error_code ec;
        fs::remove(lock_file_path_, ec);  // stale, empty or damaged
    }
    // Exclusive creation: of two copies starting together only one gets the lock.
    int fd = ::open(lock_file_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            auto again = fileio::read_file(lock_file_path_);
            long long pid = 0;
            text::parse_int(again.data, pid);
            throw AlreadyRunning("Aplikasi '" + app_name + "' sudah berjalan dengan PID " + std::to_string(pid) + ".");
        }
        throw fs::filesystem_error("could not create the lock file", lock_file_path_,
                                   std::error_code(errno, std::generic_category()));
    }
    std::string pid = std::to_string(::getpid());
    if (::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        // Saved first, since close() and unlink() can change errno. The file is removed by hand
        // because no destructor runs for an object whose constructor throws.
        int err = errno;
        ::close(fd);
        ::unlink(lock_file_path_.c_str());
        throw fs::filesystem_error("could not write the lock file", lock_file_path_,
                                   std::error_code(err, std::generic_category()));
    }
    lock_file_handle_ = fd;
}

SingleInstance::~SingleInstance() { cleanup(); }

void SingleInstance::cleanup() {
    // A second call, such as the destructor's after an explicit one, ends here and so cannot
    // delete a lock that another process has made since.
    if (lock_file_handle_ < 0) return;
    ::close(lock_file_handle_);
    lock_file_handle_ = -1;
    std::error_code ec;
    fs::remove(lock_file_path_, ec);
}

void show_already_running_dialog(const std::string& app_name) {
    wxMessageBox(wxString::FromUTF8(app_name + " is already running.\n\nPlease check your system tray or task manager."),
                 wxString::FromUTF8(app_name + " - Already Running"), wxOK | wxICON_WARNING);
    std::exit(1);
}

}  // namespace orvane::app_checker
