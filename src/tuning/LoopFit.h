#pragma once

#include "tuning/CurrentLoopGains.h"
#include "tuning/LoopModel.h"

#include <QList>
#include <QVector>

// Fits the loop model to captured steps by simulating it with each
// capture's gains and step and minimising the squared difference (a
// Nelder-Mead search in the logarithms of the parameters from several
// starts, for each delay of 1 to 3 samples).
namespace LoopFit {
struct Capture {
    CurrentLoopGains gains;
    double step = 0;           // amperes, as register 4 held it
    QVector<float> response;   // amperes, spikes already replaced
};

struct Result {
    LoopModel model;
    // The best fits with another delay that describe the captures nearly as
    // well as `model`: the captures cannot rule those delays out.
    QList<LoopModel> alike;
    double residual = 1;       // rms difference over the step, a fraction
    bool describesDrive = false;
};

// A model whose residual exceeds this (beyond the captures' noise) does not
// describe the drive.
constexpr double worstResidual = 0.03;

Result fit(const QList<Capture> &captures, double noiseAmperes);
// The rms difference of the model from the captures, over the step.
double residual(const LoopModel &model, const QList<Capture> &captures);
} // namespace LoopFit
