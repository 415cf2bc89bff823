/*
 * Turns the engine's asynchronous answers into plain return values by running the event loop until
 * a signal or callback arrives. The click helpers build on this: a script scrolls the link into
 * view and reports its coordinates, and a mouse event is then sent to that point.
 */
#include "page_script.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace velmora::testing {

bool WaitForLoad(QSignalSpy& spy) {
  // A load that has already ended is waiting in the spy, so it is taken without waiting; later
  // ones stay queued for the next call.
  if (spy.isEmpty() && !spy.wait(20000)) return false;
  return spy.takeFirst().at(0).toBool();
}

QVariant RunScript(QWebEngineView* view, const QString& script) {
  QVariant result;
  bool done = false;
  view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  for (int waited = 0; !done && waited < 20000; waited += 50) QTest::qWait(50);
  return result;
}

QPoint LinkPoint(QWebEngineView* view, int index) {
  QVariantList xy = RunScript(view, QString("(function(){var a=document.links[%1];"
                                            "a.scrollIntoView();var r=a.getBoundingClientRect();"
                                            "return [r.left+3, r.top+r.height/2];})()")
                                        .arg(index))
                        .toList();
  if (xy.size() != 2) return {};
  return QPoint(xy[0].toInt(), xy[1].toInt());
}

bool ClickLinkAt(QWebEngineView* view, int index) {
  QPoint at = LinkPoint(view, index);
  if (at.isNull()) return false;
  // The focus proxy is the child widget that receives the engine's input, so mouse events go
  // there, not to the view.
  QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, at);
  return true;
}

bool HoverAndClick(QWebEngineView* view, int index) {
  QPoint at = LinkPoint(view, index);
  if (at.isNull()) return false;
  QSignalSpy hovered(view->page(), &QWebEnginePage::linkHovered);
  QTest::mouseMove(view->focusProxy(), at);
  for (int waited = 0; waited < 5000; waited += 50) {
    if (!hovered.isEmpty() && !hovered.last().at(0).toString().isEmpty()) break;
    QTest::qWait(50);
  }
  QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, at);
  return true;
}

}  // namespace velmora::testing
