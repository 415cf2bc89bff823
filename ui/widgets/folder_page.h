#pragma once
// Page 0, TabFrame(0) "参照するフォルダを指定": the folder view (path box
// Text1, browse button Command1(0), folder list Dir1, file list File1,
// pattern box StrFilter), the day window in Frame1 (Check1, FromDays, "～",
// toDay) and the two buttons that stay hidden, Command7 and Command6.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "ui/widgets/date_field.h"
#include "ui/widgets/dir_list_view.h"

namespace velmora {

class FolderPage : public QGroupBox {
  Q_OBJECT

 public:
  explicit FolderPage(QWidget* parent = nullptr);

  QLineEdit* Text1;
  QPushButton* Command1;  // Command1(0), the only element of its array
  Dir1View* Dir1;
  QListView* File1;
  QGroupBox* Frame1;
  QCheckBox* Check1;
  QLabel* Label2;
  DateField* FromDays;
  QLabel* Label3;
  DateField* toDay;
  QComboBox* StrFilter;
  QPushButton* Command7;
  QPushButton* Command6;
};

}  // namespace velmora
