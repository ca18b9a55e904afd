#pragma once
// Shared by the contact list pane's files; not for other windows.
#include "contacts/group_chooser.h"

#include <QString>
#include <QtGlobal>

#include <vector>

struct sqlite3;

// A text of the pane in the user's language.
QString ContactFrameTr(const char* text);

// Deletes the rows in batches of bound rowids inside the caller's
// transaction; `groupId` > 0 keeps the delete inside that group. The group
// is tested on each row the rowids find ("+groupID" keeps SQLite from
// walking the whole group through its index once per batch). `progress` is
// told each batch and may stop the delete (false).
bool DeleteContactRowids(sqlite3* db, const std::vector<qint64>& rowids, int groupId,
                         const GroupWorkProgress& progress = {});
