// Another program of the suite writing one option into a configuration database, in a
// transaction of its own, as the tools program or the update checker do:
//   optionwriter <brevanto.cfg> <option name> <text>
// Exit code 0 when the option was committed, 1 with the error on stderr otherwise.
#include <windows.h>

#include <cstdio>

#include "BrevError.h"
#include "ConstUnit.h"
#include "Database.h"
#include "DbKey.h"
#include "ReadOptionUnit.h"
#include "commonfunction.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    ConfigDbPath = argv[1];
    ConfigDbPassword = DbKeyText();
    try {
        db::Connection c;
        OpenConfigDb(c);
        db::Transaction t(c);
        SetOptionText(c, argv[2], argv[3]);
        t.Commit();
        return 0;
    } catch (const BrevError& e) {
        fprintf(stderr, "%s\n", WideToUtf8(e.Text()).c_str());
        return 1;
    }
}
