/*
 * Passes the options block's reads and writes through to the ScanModel, keeping no option values
 * of its own. A write goes down to the model, and the model's optionsChanged is passed on as this
 * object's signal, on which QML reads the getters again. Without a model the getters give fixed
 * defaults and the writes do nothing.
 */
#include "ui/OptionControls.h"

#include <algorithm>
#include <cmath>

#include "model/ScanModel.h"

namespace Glyphwick::Ui {

QString thresholdText(double bias) {
    // asprintf formats in the C locale: a point in every language.
    return QString::asprintf("%.2f", bias);
}

QString bevelText(qint64 radius) {
    return QString::number(radius) + QStringLiteral(" px");
}

qint64 bevelRadius(double sliderValue) {
    if (!std::isfinite(sliderValue))
        return 0;
    // Clamped before the cast, since converting a double beyond qint64's range is undefined; 6.9
    // gives 6.
    return qint64(std::trunc(std::clamp(sliderValue, -1e9, 1e9)));
}

OptionControls::OptionControls(QObject* parent) : QObject(parent) {}

QObject* OptionControls::modelObject() const {
    return model_;
}

void OptionControls::setModel(QObject* model) {
    // Anything but a ScanModel becomes null here, which detaches the current model.
    auto* scanModel = qobject_cast<ScanModel*>(model);
    if (scanModel == model_)
        return;
    // Otherwise the previous model's changes would still be signalled here.
    disconnect(connection_);
    model_ = scanModel;
    if (model_)
        connection_ = connect(model_, &ScanModel::optionsChanged, this, &OptionControls::optionsChanged);
    Q_EMIT modelChanged();
    Q_EMIT optionsChanged();
}

bool OptionControls::lightOnDark() const {
    ScanModel* const m = model_;
    return m ? m->lightOnDark() : true;
}

double OptionControls::thresholdBias() const {
    ScanModel* const m = model_;
    return m ? m->thresholdBias() : 0;
}

int OptionControls::recover() const {
    ScanModel* const m = model_;
    return m ? int(m->recover()) : 0;
}

QString OptionControls::thresholdLabel() const {
    return thresholdText(thresholdBias());
}

QString OptionControls::bevelLabel() const {
    return bevelText(recover());
}

void OptionControls::choosePolarity(bool lightOnDark) {
    ScanModel* const m = model_;
    if (!m || m->lightOnDark() == lightOnDark)
        return;
    m->setLightOnDark(lightOnDark);
    m->extractLines(false);
}

// NaN and infinities leave the bias as it was, whereas moveBevel turns them into radius 0.
void OptionControls::moveThreshold(double bias) {
    if (model_ && std::isfinite(bias))
        model_->setThresholdBias(bias);
}

void OptionControls::moveBevel(double sliderValue) {
    if (model_)
        model_->setRecover(bevelRadius(sliderValue));
}

void OptionControls::finishEditing() {
    if (model_)
        model_->extractLines(false);
}

} // namespace Glyphwick::Ui
