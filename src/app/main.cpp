// 青岚下载器: downloads a game's client package from a cloud-drive share and
// installs it.
#include <QApplication>

#include "app/startup/program_entry.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return qinglan::ProgramEntry();
}
