/*
 * Assembles a TabForm over a temporary tree, with fakes for most of its services, and tears it
 * down again. Settings and the rig's public fields have to be in place before Start, which copies
 * them into the services and shows the window. The form borrows raw pointers to the store and the
 * fakes, so it has to be destroyed before them.
 */
#include "window_rig.h"

#include <QApplication>
#include <QTest>

namespace velmora::testing {

WindowRig::WindowRig() { tree.MakeFolder("config"); }

// The window goes before the stand-ins it holds.
WindowRig::~WindowRig() { form_.reset(); }

void WindowRig::WriteSettings(const std::string& ini) { tree.MakeFile("config/Velmora.ini", ini); }

void WindowRig::Start() {
  store_ = std::make_unique<IniSettingsStore>(SettingsPath());
  TabFormServices services;
  services.store = store_.get();
  services.messages = &messages;
  services.dialog = &dialog;
  services.picker = &picker;
  services.help = &help;
  services.desktop = &desktop;
  services.fs = fs != nullptr ? fs : &RealFileSystem();
  services.copier = &RealFileCopier();
  services.share = share;
  services.start_folder = start_folder;
  services.progress_interval_ms = progress_interval_ms;
  services.sheets = real_sheets != nullptr ? real_sheets : &sheets;
  services.page_path = PageFile();
  services.help_folders = {tree.Path("help")};
  services.now = [] { return kNow; };
  services.today = [] { return kNow.date; };
  form_ = std::make_unique<TabForm>(std::move(services));
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  // As a window manager would (under Xvfb there is none): shortcuts and
  // focus work in the active window only.
  QApplication::setActiveWindow(form_.get());
}

std::string WindowRig::File(const std::string& relative, int days, const std::string& bytes) {
  FactTime when = kNow;
  // Subtracting on a running day number carries over months and years: 20 days before 2025-06-15
  // is 2025-05-26, still at 12:00.
  when.date = CivilFromDays(DaysFromCivil(kNow.date) - days);
  return tree.MakeFile(relative, bytes, when);
}

bool WindowRig::Command3Shown() const {
  return form_->toolbar()->Command3->isVisibleTo(form_.get());
}

QStringList WindowRig::Rows(const QAbstractItemView* view) {
  QStringList rows;
  const QAbstractItemModel* model = view->model();
  // Only column 0 of the top-level rows is read, which is enough for a plain list.
  for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
  return rows;
}

}  // namespace velmora::testing
