#pragma once
// The setting every window test runs in: Qt on the offscreen platform (unless
// a display was asked for), and HOME and the XDG folders in a temporary
// folder of their own, so that the user's settings, pages and dialog state
// are never touched. The folder is removed when the test program ends.
#include <QApplication>
#include <QLoggingCategory>
#include <QTest>
#include <string>

namespace velmora::testing {

// Before the QApplication exists.
void PrepareUiTestEnvironment();
// The temporary HOME.
const std::string& TestHome();

}  // namespace velmora::testing

#define VELMORA_UI_TEST_MAIN(TestClass)                                 \
  int main(int argc, char** argv) {                                     \
    velmora::testing::PrepareUiTestEnvironment();                       \
    velmora::PrepareWebEngine();                                        \
    QApplication app(argc, argv);                                       \
    velmora::SetUpJapanese(app);                                        \
    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false"); \
    TestClass test;                                                     \
    return QTest::qExec(&test, argc, argv);                             \
  }
