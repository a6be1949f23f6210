/*
 * Turns key names and plain text into X keysyms. A name of one byte is resolved directly as a
 * character, while a longer one is lowered and looked up in a table built on first use. Text takes
 * only the character route, byte by byte, so the word "tab" inside a text gives three letter keys,
 * not the Tab key. Input with no match yields no keysym and raises no error.
 */
#include "platform/key_names.h"

#include <map>
#include <string>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace orvane::platform {
namespace {

// Several names may share one keysym ("esc" and "escape"), so the table can't be reversed to get a
// name back. Keys must be in lower case and longer than one character, since lookups arrive
// lowered and single bytes never get here.
const std::map<std::string, KeySymbol, std::less<>>& named_keys() {
    // Built once by the lambda on the first call, then shared read-only by later ones.
    static const std::map<std::string, KeySymbol, std::less<>> keys = [] {
        std::map<std::string, KeySymbol, std::less<>> k{
            {"backspace", XK_BackSpace}, {"tab", XK_Tab}, {"clear", XK_Clear},
            {"enter", XK_Return}, {"return", XK_Return},
            {"shift", XK_Shift_L}, {"ctrl", XK_Control_L}, {"alt", XK_Alt_L},
            {"shiftleft", XK_Shift_L}, {"shiftright", XK_Shift_R}, {"ctrlleft", XK_Control_L},
            {"ctrlright", XK_Control_R}, {"altleft", XK_Alt_L}, {"altright", XK_Alt_R},
            {"win", XK_Super_L}, {"winleft", XK_Super_L}, {"super", XK_Super_L}, {"winright", XK_Super_R},
            {"apps", XK_Menu}, {"pause", XK_Pause},
            {"capslock", XK_Caps_Lock}, {"numlock", XK_Num_Lock}, {"scrolllock", XK_Scroll_Lock},
            {"esc", XK_Escape}, {"escape", XK_Escape}, {"space", XK_space},
            {"pgup", XK_Prior}, {"pageup", XK_Prior}, {"pgdn", XK_Next}, {"pagedown", XK_Next},
            {"end", XK_End}, {"home", XK_Home},
            {"left", XK_Left}, {"up", XK_Up}, {"right", XK_Right}, {"down", XK_Down},
            {"select", XK_Select}, {"print", XK_Print}, {"execute", XK_Execute}, {"help", XK_Help},
            {"sleep", XF86XK_Sleep},
            {"prtsc", XK_Print}, {"prtscr", XK_Print}, {"prntscrn", XK_Print}, {"printscreen", XK_Print},
            {"insert", XK_Insert}, {"del", XK_Delete}, {"delete", XK_Delete},
            {"multiply", XK_KP_Multiply}, {"add", XK_KP_Add}, {"separator", XK_KP_Separator},
            {"subtract", XK_KP_Subtract}, {"decimal", XK_KP_Decimal}, {"divide", XK_KP_Divide},
            {"kana", XK_Hangul}, {"hanguel", XK_Hangul}, {"hangul", XK_Hangul},
            {"junja", XK_Hangul_Jeonja}, {"final", XK_Hangul_End},
            {"hanja", XK_Hangul_Hanja}, {"kanji", XK_Hangul_Hanja},
            {"convert", XK_Henkan}, {"nonconvert", XK_Muhenkan}, {"modechange", XK_Mode_switch},
            {"browserback", XF86XK_Back}, {"browserforward", XF86XK_Forward},
            {"browserrefresh", XF86XK_Refresh}, {"browserstop", XF86XK_Stop},
            {"browsersearch", XF86XK_Search}, {"browserfavorites", XF86XK_Favorites},
            {"browserhome", XF86XK_HomePage},
            {"volumemute", XF86XK_AudioMute}, {"volumedown", XF86XK_AudioLowerVolume},
            {"volumeup", XF86XK_AudioRaiseVolume},
            {"nexttrack", XF86XK_AudioNext}, {"prevtrack", XF86XK_AudioPrev}, {"stop", XF86XK_AudioStop},
            {"playpause", XF86XK_AudioPlay},
            {"launchmail", XF86XK_Mail}, {"launchmediaselect", XF86XK_AudioMedia},
            {"launchapp1", XF86XK_MyComputer}, {"launchapp2", XF86XK_Calculator},
        };
        // Relies on the keypad digit keysyms being consecutive: "num7" is XK_KP_0 + 7, which is
        // XK_KP_7.
        for (int i = 0; i <= 9; ++i) k["num" + std::to_string(i)] = XK_KP_0 + i;
        // Names count from 1, hence the - 1: "f5" is XK_F1 + 4, which is XK_F5.
        for (int i = 1; i <= 24; ++i) k["f" + std::to_string(i)] = XK_F1 + i - 1;
        return k;
    }();
    return keys;
}

// Takes an unsigned char so that bytes from 0x80 up stay above the printable range and give none,
// rather than turning negative. A UTF-8 "é" is two such bytes, and neither gives a key.
std::optional<KeySymbol> character_key(unsigned char c) {
    if (c >= 0x20 && c <= 0x7e) return c;  // Latin-1 keysyms are the characters themselves
    if (c == '\b') return XK_BackSpace;
    if (c == '\t') return XK_Tab;
    if (c == '\n') return XK_Return;
    return std::nullopt;
}

}  // namespace

// The one-byte case comes before lowering, so "A" keeps its capital keysym and differs from "a".
// An empty name goes to the table and finds nothing.
std::optional<KeySymbol> keysym_for_name(std::string_view name) {
    if (name.size() == 1) return character_key(static_cast<unsigned char>(name[0]));
    std::string lower(name);
    // Lowers ASCII letters only, whatever the locale; other bytes pass unchanged and then match no
    // name.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto& keys = named_keys();
    auto it = keys.find(lower);
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

std::vector<KeySymbol> keysyms_for_text(std::string_view text) {
    std::vector<KeySymbol> keys;
    // Skipped bytes leave no gap, so the result can be shorter than the text: "a\r\nb" gives a,
    // Return, b.
    for (char c : text)
        if (auto key = character_key(static_cast<unsigned char>(c))) keys.push_back(*key);
    return keys;
}

}  // namespace orvane::platform
