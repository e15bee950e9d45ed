#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/presenter.h"

class QMessageBox;
class QWidget;

namespace torvik {

class TemplateDialog;

// A message box the program is about to show, in display text.
struct MessageRequest {
  QString text;
  QString title;
  MessageStyle style;
};

// The Presenter of the running program: QMessageBox in the four styles, the BusyBox (dialog 2200)
// and the system beep. Everything is owned by the main dialog given at construction.
class QtPresenter : public Presenter {
 public:
  // Answers a message box instead of the user; returns an MBID value.
  using Answerer = std::function<int(const MessageRequest&)>;

  explicit QtPresenter(QWidget* owner = nullptr);
  ~QtPresenter() override;

  void SetOwner(QWidget* owner) { owner_ = owner; }
  QWidget* owner() const { return owner_; }
  // Tests and the screenshot tool script the answers; an empty answerer restores the real boxes.
  void SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }
  // Counts beeps, so tests can see them without a sound device.
  int beeps() const { return beeps_; }
  // The texts the BusyBox painted, in order: the latest 16. A text given while the box was
  // painted moments before waits for the next paint and is dropped if another replaces it first.
  const QStringList& busyLog() const { return busyLog_; }
  // How many times the BusyBox was painted with a text, for the benchmarks.
  int busyPaints() const { return busyPaints_; }

  int ShowMessage(std::string_view text, std::string_view title, MessageStyle style) override;
  void ShowBusy(std::string_view text) override;
  void HideBusy() override;
  void Beep() override;

  // The BusyBox while it is up (and not about to go), else nullptr.
  TemplateDialog* busyBox() const;

  // The box ShowMessage would run, not yet shown (the caller owns it).
  static QMessageBox* BuildMessageBox(const MessageRequest& request, QWidget* owner);
  // The MBID value of a QMessageBox::StandardButton.
  static int AnswerOf(int standardButton);

 private:
  void PaintBusy(std::string_view text);

  QPointer<QWidget> owner_;
  Answerer answerer_;
  QPointer<TemplateDialog> busy_;
  bool hidePending_ = false;
  QElapsedTimer clock_;
  qint64 lastPaintNs_ = 0;
  qint64 lastCheckNs_ = 0;
  int clockStride_ = 1;
  int callsUnchecked_ = 0;
  int beeps_ = 0;
  int busyPaints_ = 0;
  QStringList busyLog_;
  // The latest text not yet painted; pendingText_ tells whether there is one.
  std::string pending_;
  bool pendingText_ = false;
};

}  // namespace torvik
