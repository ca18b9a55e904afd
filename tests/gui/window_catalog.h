#pragma once
// Every top-level window the GUI tests can build on their own, each made
// fresh (in the language set at the time) by its factory. The pages the main
// window shows in its view are not here: they are checked inside the main
// window, at the place and size it gives them.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

struct CatalogWindow {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// Needs the database and the account settings file of a program folder.
std::vector<CatalogWindow> TopLevelWindows();
