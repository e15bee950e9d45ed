/*
 * SpinMaster watches mouse presses on a master spin box. When the focus is in a registered
 * servant, a press on the master's up or down arrow steps that servant instead, and the press is
 * consumed, so the master neither changes nor takes the focus. The two free helpers set a range,
 * and read a value after committing any typed text.
 */
#include "ui/dialogs/spin_master.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

namespace torvik {

void SetSpinLimits(QSpinBox* spin, int lower, int upper) { spin->setRange(lower, upper); }

int QuerySpinValue(QSpinBox* spin) {
  // A value typed but not yet confirmed counts, as when the value is asked to be brought up to
  // date.
  spin->interpretText();
  return spin->value();
}

SpinMaster::SpinMaster(QSpinBox* master) : QObject(master), master_(master) {
  master_->installEventFilter(this);
}

void SpinMaster::AddServant(QSpinBox* servant) {
  servant->setButtonSymbols(QAbstractSpinBox::NoButtons);
  servants_.push_back(servant);
}

QSpinBox* SpinMaster::SpinTarget() const {
  QWidget* focus = master_->window()->focusWidget();
  for (QSpinBox* servant : servants_) {
    // A servant counts as focused when the focus widget is the servant or lies inside it, such as
    // its embedded line edit.
    if (focus == servant || (focus != nullptr && servant->isAncestorOf(focus))) return servant;
  }
  return master_;
}

bool SpinMaster::eventFilter(QObject* watched, QEvent* event) {
  if (watched != master_ || event->type() != QEvent::MouseButtonPress) return false;
  QSpinBox* target = SpinTarget();
  if (target == master_) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  QStyleOptionSpinBox option;
  option.initFrom(master_);
  option.rect = master_->rect();
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                       QStyle::SC_SpinBoxEditField;
  option.buttonSymbols = master_->buttonSymbols();
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  option.frame = master_->hasFrame();
  // The style's own hit test finds which part of the master was pressed, so the arrow areas match
  // however the current style draws them.
  const QStyle::SubControl hit = master_->style()->hitTestComplexControl(
      QStyle::CC_SpinBox, &option, mouse->position().toPoint(), master_);
  if (hit == QStyle::SC_SpinBoxUp) {
    target->stepBy(1);
    return true;  // the servant keeps the focus
  }
  if (hit == QStyle::SC_SpinBoxDown) {
    target->stepBy(-1);
    return true;
  }
  return false;
}

}  // namespace torvik
