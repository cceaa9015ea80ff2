#pragma once
// A machine of its own for a main window under test: a program folder (the ini file beside the
// program goes there), a home with its configuration folder, and a collection folder. Only for
// the tests of the app layer, which link the main window; the support library itself does not.

#include "app/main.h"
#include "platform/inifile.h"
#include "support/testsupport.h"

#include <sstream>
#include <string>

namespace testsupport {

struct AppMachine {
    TempHome home;
    TempDir program;
    TempDir coll;
    std::ostringstream diagnostics;
    // Written beside the program by options() when not empty.
    std::string ini;
    // The collection folder is named on the command line, as "lumvex FOLDER" does.
    bool openCollection = true;

    TMainFormOptions options() {
        if (!ini.empty()) program.write("lumvex.ini", ini);
        TMainFormOptions o;
        o.exePath = program.file("lumvex");
        o.appDataFolder = home.configHome();
        o.diagnostics = &diagnostics;
        if (openCollection) o.arguments = {coll.path()};
        return o;
    }
    std::string userIni() const { return home.configHome() + "Lumvex/lumvex.ini"; }
    std::string historyFile() const { return home.configHome() + "Lumvex/history.txt"; }
    // A value of the per-user ini file as it is on disk; "<none>" when missing.
    std::string saved(const std::string &section, const std::string &key) const {
        platform::IniFile f(userIni());
        f.load();
        return f.readString(section, key, "<none>");
    }
};

} // namespace testsupport
