#include "ui/dialogs/volume_dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "base/ascii.h"
#include "ui/codepage.h"
#include "ui/dialogs/control_text.h"
#include "ui/dialogs/spin_master.h"
#include "ui/resources/dialog_templates.h"

namespace torvik {

namespace {

QString LabelText(const AutoLabel& generated) {
  return generated.fits ? FromCodePage(generated.label) : QString::fromLatin1(kOverflowPreview);
}

}  // namespace

// ---- Volume exists --------------------------------------------------------------------------

VolumeExistsDialog::VolumeExistsDialog(const VolumeEntry& entry, Rename rename, QWidget* parent)
    : TemplateDialog(VolumeExistsTemplate(), parent), rename_(std::move(rename)) {
  auto* overwrite = Control<QRadioButton>(this, kVolumeOverwrite);
  overwrite->setChecked(true);
  auto* edit = Control<QLineEdit>(this, 2603);
  // The new name is written to the diskette: only what a label can hold is taken.
  edit->setValidator(new LabelValidator(edit));
  edit->setText(FromCodePage(entry.label.view()));
  setWindowTitle(FromCodePage(entry.label.view()));
  edit->installEventFilter(this);
  // The first tab stop has the focus when the dialog opens, so the choice starts as overwrite.
  overwrite->setFocus();
}

bool VolumeExistsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && watched == Control<QLineEdit>(this, 2603)) {
    // Clicking into the name means renaming.
    Control<QRadioButton>(this, 2601)->setChecked(true);
  }
  return TemplateDialog::eventFilter(watched, event);
}

void VolumeExistsDialog::OnCommand(int id) {
  if (id == kDidCancel) {
    done(kVolumeCancel);
    return;
  }
  if (id != kDidOk) return;
  if (Control<QRadioButton>(this, kVolumeOverwrite)->isChecked()) {
    done(kVolumeOverwrite);
    return;
  }
  const std::string typed = ControlBytes(Control<QLineEdit>(this, 2603)->text());
  switch (rename_(typed)) {
    case RenameOutcome::kRefused:
      return;  // beeped; the user may correct the name
    case RenameOutcome::kRenamed:
      done(kVolumeRenamed);
      return;
    case RenameOutcome::kWriteFailed:
      done(kVolumeCancel);
      return;
  }
}

int QtVolumeExistsPrompt::AskVolumeExists(
    const VolumeEntry& entry, const std::function<RenameOutcome(std::string_view typed)>& rename) {
  VolumeExistsDialog dialog(entry, rename, owner_);
  return ExecDialog(dialog);
}

// ---- Auto-Label -----------------------------------------------------------------------------

AutoLabelDialog::AutoLabelDialog(AutoLabelSettings& settings, Catalog& catalog, QWidget* parent)
    : TemplateDialog(AutoLabelTemplate(), parent), settings_(settings), catalog_(catalog) {
  auto* prefix = Control<QLineEdit>(this, 2652);
  auto* digits = Control<QSpinBox>(this, 2653);
  auto* begin = Control<QSpinBox>(this, 2654);
  auto* step = Control<QSpinBox>(this, 2655);
  // The prefix begins every generated label: only what a label can hold is taken.
  prefix->setValidator(new LabelValidator(prefix));
  prefix->setText(FromCodePage(settings_.prefix.view()));
  // The limits come from the digits at this moment and stay, whatever the digits become.
  const int d = settings_.digits;
  SetSpinLimits(digits, 3, 11);
  digits->setValue(d);
  SetSpinLimits(begin, 0, AutoLabelBeginLimit(d));
  begin->setValue(settings_.begin);
  SetSpinLimits(step, 1, AutoLabelStepLimit(d));
  step->setValue(settings_.step);

  connect(prefix, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
  for (QSpinBox* spin : {digits, begin, step}) {
    connect(spin, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
  }
  previewOn_ = true;
  UpdatePreview();
}

QString AutoLabelDialog::PreviewText() const {
  return Control<QLabel>(const_cast<AutoLabelDialog*>(this), 2651)->text();
}

void AutoLabelDialog::UpdatePreview() {
  if (!previewOn_) return;
  // Copies: the preview must not move what the spin buttons show.
  const std::string prefix = ControlBytes(Control<QLineEdit>(this, 2652)->text(), 11);
  int32_t counter = QuerySpinValue(Control<QSpinBox>(this, 2654));
  const int digits = QuerySpinValue(Control<QSpinBox>(this, 2653));
  const int32_t step = QuerySpinValue(Control<QSpinBox>(this, 2655));
  const AutoLabel generated = GenerateAutoLabel(prefix, digits, counter, step, catalog_);
  Control<QLabel>(this, 2651)->setText(LabelText(generated));
}

void AutoLabelDialog::OnCommand(int id) {
  if (id == kDidOk) {
    settings_.prefix.Assign(UpperAscii(ControlBytes(Control<QLineEdit>(this, 2652)->text(), 11)));
    settings_.digits = QuerySpinValue(Control<QSpinBox>(this, 2653));
    settings_.begin = QuerySpinValue(Control<QSpinBox>(this, 2654));
    settings_.step = QuerySpinValue(Control<QSpinBox>(this, 2655));
    previewOn_ = false;
    done(kDidOk);
  } else if (id == kDidCancel) {
    previewOn_ = false;
    done(kDidCancel);
  }
}

// ---- Read Disk ------------------------------------------------------------------------------

ReadDiskDialog::ReadDiskDialog(DialogContext& context, QWidget* parent)
    : TemplateDialog(ReadDiskTemplate(), parent),
      context_(context),
      prompt_(context.mainWindow != nullptr ? context.mainWindow : context.owner) {
  auto* box = Control<QCheckBox>(this, 2454);
  // clicked comes from the user only, not from setChecked: the button's BN_CLICKED.
  connect(box, &QCheckBox::clicked, this, [this] { AutoLabelClicked(); });
  if (context_.autoLabel.enabled) {
    box->setChecked(true);
    ShowPreview();
  }
}

QString ReadDiskDialog::PreviewText() const {
  return Control<QLabel>(const_cast<ReadDiskDialog*>(this), 2453)->text();
}

void ReadDiskDialog::ShowPreview() {
  // The settings themselves: their counter steps past labels the catalog already holds.
  const AutoLabel generated = GenerateAutoLabel(context_.autoLabel, context_.catalog);
  Control<QLabel>(this, 2453)->setText(LabelText(generated));
}

void ReadDiskDialog::AutoLabelClicked() {
  auto* box = Control<QCheckBox>(this, 2454);
  if (context_.autoLabel.enabled) {
    context_.autoLabel.enabled = false;
    box->setChecked(false);
    Control<QLabel>(this, 2453)->clear();
    return;
  }
  AutoLabelDialog dialog(context_.autoLabel, context_.catalog, this);
  ExecDialog(dialog);
  // Cancel only keeps the settings as they were; AutoLabel is switched on either way.
  context_.autoLabel.enabled = true;
  box->setChecked(true);
  ShowPreview();
}

void ReadDiskDialog::ReadDrive(std::string_view rootPath) {
  AcquisitionContext acquisition{context_.catalog,  context_.autoLabel, context_.autoTypeGroup,
                                 context_.services, context_.presenter, prompt_};
  AddVolume(rootPath, acquisition);
  if (context_.readingDone) context_.readingDone();
  if (context_.autoLabel.enabled) ShowPreview();
}

void ReadDiskDialog::OnCommand(int id) {
  switch (id) {
    case 2451:
      ReadDrive("A:/");
      break;
    case 2452:
      ReadDrive("B:/");
      break;
    case kDidCancel:
      done(kDidOk);  // the dialog's only way out; its result is always 1
      break;
    default:
      break;
  }
}

}  // namespace torvik
