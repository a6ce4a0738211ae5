// The screens' libraries: the common headers, Qt Quick's, and the one every compiled QML file
// includes.
#pragma once

#include "precompiled.h"

#include <QAbstractListModel>
#include <QQuickItem>
#include <QtQml/qqmlprivate.h>
#include <QtQml/qqmlregistration.h>
