/*
 * Opens the contact editor dialog modally, either on a stored contact row or on a new contact, and
 * returns the dialog's result. OpenContactEditor reads the row and remembers its first group as
 * the row's own group. For a contact with a mobile number it then loads every group that holds
 * that number, and falls back to the row's own group when that load fails or finds nothing. The
 * other entry points turn a person number, a preset group or a listed number into one of these two
 * paths.
 */
#include "gui/contacts/contact_editor.h"

#include "contacts/contact_record.h"
#include "core/database.h"
#include "core/numbers.h"
#include "core/string_table.h"
#include "core/virtual_list.h"
#include "gui/contacts/contact_info_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "platform/msgbox.h"

int OpenContactEditor(QWidget* parent, qint64 rowid) {
    CONTACTINFO record;
    // A non-positive rowid, a row that cannot be read, or a row with no group opens nothing and
    // gives IDCANCEL.
    if (rowid <= 0 || !ReadContactByRowid(g_pDB, rowid, record) || record.groupIds.empty())
        return IDCANCEL;
    // Taken before LoadContactGroups can replace groupIds, so the dialog still learns which group
    // the opened row came from.
    const int rowGroupId = static_cast<int>(record.groupIds.front());
    // Without a number the row stands alone; else the contact is in every
    // group that holds its number.
    if (!record.mobileNum.isEmpty() && (!LoadContactGroups(g_pDB, record) || record.groupIds.empty()))
        record.groupIds = {static_cast<quint32>(rowGroupId)};
    CDlgContactInfo dialog(record, parent);
    dialog.SetOpenedRow(rowid, rowGroupId);
    return RunModal(dialog);
}

int OpenContactEditorForPerNo(QWidget* parent, qint64 perNO) {
    return OpenContactEditor(parent, FirstRowidOfPerNo(g_pDB, perNO));
}

int OpenNewContactEditor(QWidget* parent, int groupId) {
    CDlgContactInfo dialog(parent);
    dialog.SetPresetGroup(groupId);
    return RunModal(dialog);
}

int OpenNewContactEditorForNumber(QWidget* parent, const QString& mobile) {
    CONTACTINFO record;
    record.mobileNum = mobile;
    CDlgContactInfo dialog(record, parent);
    return RunModal(dialog);
}

bool OpenNewContactEditorForListedNumber(QWidget* parent, const VIRTUAL_LIST& list,
                                         const std::vector<int>& selected) {
    // Zero or several selected rows show the warning instead of guessing which number was meant.
    if (selected.size() != 1) {
        ShowMessageBox(LoadStr(179), mb::Ok | mb::IconWarning);
        return false;
    }
    OpenNewContactEditorForNumber(parent, NumberFromKey(list.GetKey(selected.front())));
    return true;
}
