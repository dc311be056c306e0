// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

// A widget's child found by its object name, as a test or a driver of the
// real program sees it. A missing child stops the test at once with its name,
// rather than failing later on a null pointer.
template <typename T> T* find_named(const QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QLatin1String(name));
    if (!child) {
        std::fprintf(stderr, "no child named %s in %s\n", name, parent.metaObject()->className());
        std::abort();
    }
    return child;
}

// The one child of that type, for the parts a window holds once (its tabs).
template <typename T> T* find_only(const QObject& parent)
{
    T* child = parent.findChild<T*>();
    if (!child) {
        std::fprintf(stderr, "no %s in %s\n", T::staticMetaObject.className(),
                     parent.metaObject()->className());
        std::abort();
    }
    return child;
}
