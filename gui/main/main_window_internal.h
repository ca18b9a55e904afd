#pragma once
// Shared by the main window's source files; not for other callers.
#include "gui/main/main_window.h"

// The command ids of the view menu's skin entries.
constexpr int kSkinBase = int(MenuCommand::FirstSkin);
constexpr int kLanguageCommand = int(MenuCommand::SwitchLanguage);
// Skin entries take the ids from 32860 on, up to 32959; the language entry's
// id lies in that range and is left out, so a twelfth skin never stands for
// the language switch.
constexpr int kMaxSkinEntries = 99; // "Windows经典" and at most 98 files
inline int SkinCommandId(int position) {
    return kSkinBase + position + (kSkinBase + position >= kLanguageCommand ? 1 : 0);
}
inline int SkinPosition(int id) {
    if (id < kSkinBase || id > kSkinBase + kMaxSkinEntries || id == kLanguageCommand)
        return -1;
    return id - kSkinBase - (id > kLanguageCommand ? 1 : 0);
}
