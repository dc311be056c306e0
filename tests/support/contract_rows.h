// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTest>

#include <cstddef>
#include <initializer_list>
#include <vector>

// The rows of a contract test: every case of the table once for each
// implementation held to it, named "kind: case", with the columns "kind"
// (which implementation) and "row" (the case's index). Case needs a name.
template <typename Case>
void add_contract_rows(std::initializer_list<const char*> kinds, const std::vector<Case>& cases)
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("row");
    for (const char* kind : kinds) {
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::addRow("%s: %s", kind, cases[i].name)
                << QString::fromLatin1(kind) << static_cast<int>(i);
    }
}
