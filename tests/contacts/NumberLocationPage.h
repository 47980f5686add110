#pragma once
// What the number-location page shows, read as a user reads it.
#include "contacts/NumberLocationDlg.h"
#include "uikit/SkinEdit.h"

#include <QListWidget>
#include <QStringList>

namespace numloctest {

// The answer boxes: province, city, card type, area code, postcode.
inline QStringList Results(const CNumberLocationDlg& dlg) {
    QStringList r;
    for (CSkinEdit* e : {dlg.m_editProvince, dlg.m_editCity, dlg.m_editCardType, dlg.m_editAreaCode,
                         dlg.m_editZipCode})
        r << e->text();
    return r;
}

// The segment list's lines.
inline QStringList Lines(const CNumberLocationDlg& dlg) {
    QStringList r;
    for (int i = 0; i < dlg.m_list->count(); ++i) r << dlg.m_list->item(i)->text();
    return r;
}

}  // namespace numloctest
