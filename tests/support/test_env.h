#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace kelora::test {

// Points the application data directory at a fresh temporary folder for one test case/suite.
class TempDataDir {
public:
    TempDataDir() { qputenv("KELORA_DATA_DIR", m_dir.path().toUtf8()); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace kelora::test
