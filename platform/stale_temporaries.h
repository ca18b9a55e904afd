#pragma once
// Temporary files that a killed process leaves beside what it was writing.
// They are recognised by their exact name, never by a loose likeness, and
// only regular files are removed: a link or a folder of that name stays.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A name "<base><suffix>[XXXXXX]". An empty base stands for any non-empty
// name; with `random`, six characters of mkstemp's alphabet (A-Z, a-z,
// 0-9) end the name.
struct TemporaryName {
    QString base;
    QString suffix;
    bool random = false;
};

bool IsTemporaryName(const QString& name, const TemporaryName& pattern);

// Removes the regular files directly in `folder` (not below it) whose name
// matches one of `patterns`; a link given as `folder` is not entered.
// Returns the names removed.
QStringList RemoveTemporaries(const QString& folder, const std::vector<TemporaryName>& patterns);

// The same for names chosen by `isTemporary`.
QStringList RemoveTemporaries(const QString& folder,
                              const std::function<bool(const QString& name)>& isTemporary);
