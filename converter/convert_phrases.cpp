// The phrases stage: the old phrase groups and phrases, their ids moved past
// the ones the target already has.
#include "converter/old_db_converter.h"
#include "converter/old_db_internal.h"

#include "core/sql.h"

#include <initializer_list>
#include <unordered_set>

using namespace olddb;

// Both source tables are read whole into memory before anything is written. Groups are inserted
// before phrases.
bool OldDatabaseConverter::ConvertPhrases() {
    std::string count;
    if (!m_source.scalar(kCountPhrases, count))
        return false;
    if (m_callbacks.setRange)
        m_callbacks.setRange(static_cast<int>(IntOr(count, 0)));

    std::vector<std::vector<std::string>> groups, phrases;
    // Builds a row callback that copies the named columns in the given order. into is captured by
    // reference, so it must outlive the query.
    const auto collect = [](std::vector<std::vector<std::string>>& into,
                            std::initializer_list<const char*> names) {
        return [&into, names](const OdbcRow& row) {
            std::vector<std::string> values;
            for (const char* name : names)
                values.push_back(row.value(name));
            into.push_back(std::move(values));
            return true;
        };
    };
    if (!m_source.query(kPhraseGroups, collect(groups, {"SMTEMPID", "SMTEMPPARID", "SMTEMPNAME"})))
        return false;
    if (!m_source.query(kPhrases, collect(phrases, {"SMTMPID", "SMTMPGRPID", "SMTMPCONT", "CREATETIME"})))
        return false;

    // Phrases already in the target keep their ids; the old ones move past them.
    const int64_t groupOffset = targetMax("SELECT MAX(recID) FROM smsSourceGroup");
    // With a largest target phrase id of 100, old phrase 7 is written as 107.
    const int64_t phraseOffset = targetMax("SELECT MAX(recID) FROM smsSourceContent");
    std::unordered_set<std::string> oldGroups;
    for (const auto& g : groups)
        oldGroups.insert(IdKey(g[0]));
    // A parent of "2" or "3", or one that is not an old group id, gets offset 0. Any other parent
    // is moved by groupOffset, as its group was. With groupOffset 40, parent "5" becomes 45 and
    // parent "3" stays 3.
    const auto bindParent = [&](SqlStatement& statement, int index, const std::string& parent) {
        const std::string key = IdKey(parent);
        const bool root = key == "2" || key == "3";
        BindId(statement, index, parent, !root && oldGroups.count(key) ? groupOffset : 0);
    };

    SqlStatement insertGroup(m_db, "INSERT INTO smsSourceGroup (recID,parentID,content) VALUES(?,?,?)");
    for (const auto& g : groups) {
        if (abortRequested())
            return false;
        insertGroup.reset();
        BindId(insertGroup, 1, g[0], groupOffset);
        bindParent(insertGroup, 2, g[1]);
        insertGroup.bind(3, g[2]);
        if (!write(insertGroup, "插入短语库分组名记录出错！"))
            return false;
    }
    SqlStatement insertPhrase(
        m_db, "INSERT INTO smsSourceContent (recID,parentID,content,creatTime) VALUES(?,?,?,?)");
    for (const auto& p : phrases) {
        if (abortRequested())
            return false;
        insertPhrase.reset();
        BindId(insertPhrase, 1, p[0], phraseOffset);
        bindParent(insertPhrase, 2, p[1]);
        insertPhrase.bind(3, p[2]);
        insertPhrase.bind(4, p[3]);
        if (!write(insertPhrase, "插入短语库短语记录出错！"))
            return false;
    }
    // Reaching the end still counts as failure if a target error was recorded.
    return m_targetError.isEmpty();
}
