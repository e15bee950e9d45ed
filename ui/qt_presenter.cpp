#include "ui/qt_presenter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include "ui/codepage.h"
#include "ui/dialog_template.h"
#include "ui/resources/dialog_templates.h"

namespace torvik {

QtPresenter::QtPresenter(QWidget* owner) : owner_(owner) {}

QtPresenter::~QtPresenter() { delete busy_.data(); }

QMessageBox* QtPresenter::BuildMessageBox(const MessageRequest& request, QWidget* owner) {
  auto* box = new QMessageBox(owner);
  box->setWindowTitle(request.title);
  box->setText(request.text);
  box->setTextFormat(Qt::PlainText);
  switch (request.style) {
    case MessageStyle::kInfoOk:
      box->setIcon(QMessageBox::Information);
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case MessageStyle::kQueryYesNoCancel:
      box->setIcon(QMessageBox::Question);
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MessageStyle::kQueryYesNo:
      box->setIcon(QMessageBox::Question);
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MessageStyle::kInfoOkCancel:
      box->setIcon(QMessageBox::Information);
      box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
  }
  return box;
}

int QtPresenter::AnswerOf(int standardButton) {
  switch (standardButton) {
    case QMessageBox::Ok:
      return kMbidOk;
    case QMessageBox::Yes:
      return kMbidYes;
    case QMessageBox::No:
      return kMbidNo;
    default:
      // Closing the box by its frame counts as Cancel, as Esc did.
      return kMbidCancel;
  }
}

int QtPresenter::ShowMessage(std::string_view text, std::string_view title, MessageStyle style) {
  const MessageRequest request{FromCodePage(text), FromCodePage(title), style};
  if (answerer_) return answerer_(request);
  std::unique_ptr<QMessageBox> box(BuildMessageBox(request, owner_));
  const int button = box->exec();
  // A box with only OK answers OK however it was closed.
  if (style == MessageStyle::kInfoOk) return kMbidOk;
  if (style == MessageStyle::kQueryYesNo && AnswerOf(button) == kMbidCancel) return kMbidNo;
  return AnswerOf(button);
}

void QtPresenter::ShowBusy(std::string_view text) {
  if (busy_ == nullptr) {
    busy_ = new TemplateDialog(BusyBoxTemplate(), owner_);
    busy_->setModal(false);
    // It cannot be cancelled: Esc and the frame would otherwise dismiss it.
    busy_->setWindowFlag(Qt::WindowCloseButtonHint, false);
  }
  auto* label = Control<QLabel>(busy_, kIdBusyText);
  busyLog_ << FromCodePage(text);
  if (label != nullptr) label->setText(busyLog_.back());
  if (!busy_->isVisible()) busy_->show();
  // The thread stays busy after this call, so the text must be on the screen now.
  busy_->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtPresenter::HideBusy() {
  if (busy_ != nullptr) busy_->hide();
}

void QtPresenter::Beep() {
  ++beeps_;
  QApplication::beep();
}

TemplateDialog* QtPresenter::busyBox() const {
  return busy_ != nullptr && busy_->isVisible() ? busy_.data() : nullptr;
}

}  // namespace torvik
