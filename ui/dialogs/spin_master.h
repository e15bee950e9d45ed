#pragma once

#include <QObject>
#include <QSpinBox>
#include <vector>

namespace torvik {

// Spin buttons as the dialogs use them: a 32-bit value within limits, read back after whatever
// the user typed has been taken in.
void SetSpinLimits(QSpinBox* spin, int lower, int upper);
int QuerySpinValue(QSpinBox* spin);

// Couples servant spin buttons to a master: the servants lose their arrows, and a click on the
// master's arrows while a servant has the focus spins that servant instead of the master, so one
// set of arrows drives all of them. The servants keep the keyboard and wheel of their own.
// Lives as a child of the master.
class SpinMaster : public QObject {
 public:
  explicit SpinMaster(QSpinBox* master);
  void AddServant(QSpinBox* servant);
  // The spin button that the master's arrows move now: the servant with the focus, or the master.
  QSpinBox* SpinTarget() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSpinBox* master_;
  std::vector<QSpinBox*> servants_;
};

}  // namespace torvik
