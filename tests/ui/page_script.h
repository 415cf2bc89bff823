#pragma once
// Driving a shown page in the real browser engine as a user would: waiting
// for a load, asking the page by a script, clicking one of its links.
#include <QPoint>
#include <QSignalSpy>
#include <QString>
#include <QVariant>

class QWebEngineView;

namespace velmora::testing {

// Waits for the browser to finish a load and tells whether it succeeded.
bool WaitForLoad(QSignalSpy& spy);

// The value of a script run in the engine's own world (which the page's
// scripts cannot reach and which runs whatever the page may run); invalid
// if it never answers.
QVariant RunScript(QWebEngineView* view, const QString& script);

// Where the page's link at index lies in the view, scrolled into sight; a
// null point when there is no such link.
QPoint LinkPoint(QWebEngineView* view, int index);

// Clicks the page's link at index the way a user does; false when there is
// no such link.
bool ClickLinkAt(QWebEngineView* view, int index);

// Moves the mouse onto the page's link at index, waits until the engine
// tells it hovers the link, and clicks it, as a user does; false when there
// is no such link.
bool HoverAndClick(QWebEngineView* view, int index);

}  // namespace velmora::testing
