// Keldrune: moves an older client's database into this program's database.
// Any argument (the main program passes "/auto") starts the conversion by itself.
#include "converter/app/keldrune_dlg.h"
#include "core/paths.h"
#include "core/startup.h"
#include "platform/display_check.h"
#include "platform/msgbox_gui.h"

#include <QApplication>

#include <cstdio>
#include <string>

namespace {

class CKeldruneApp {
public:
    int InitInstance(int argc, char** argv);
};

int CKeldruneApp::InitInstance(int argc, char** argv) {
    // The converter is a window only; without a display Qt would abort here.
    if (const std::string problem = DisplayProblem(argc, argv); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return kExitNoDisplay;
    }
    QApplication app(argc, argv);
    InstallGuiMessageBoxes();
    ApplyLanguageSetting();
    CKeldruneDlg dialog(argc > 1, GetAppDirectory());
    dialog.show();
    dialog.exec();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CKeldruneApp app;
    return app.InitInstance(argc, argv);
}
