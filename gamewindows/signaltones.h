// SPDX-License-Identifier: GPL-3.0-or-later
// The timer's signals as sounds: short tones made here, no sample files. Each signal has its
// own pattern, so the room tells "10 секунд" from "время" without looking. Played on the
// machine's default sound output through Qt Multimedia; where there is none (no sound card, no
// sound server, a test), nothing is played and nothing is said.
#pragma once

#include "game/gametimer.h"

#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <memory>
#include <vector>

class QAudioSink;

struct ToneBurst
{
    double hertz;
    int milliseconds;
    int silenceAfter; // milliseconds before the next burst
};

std::vector<ToneBurst> tonePattern(TimerSignal signal);

// The pattern's samples in the format (any channel count; 8-, 16-, 32-bit or float samples):
// sine bursts that rise and fall over a few milliseconds, so that none starts or ends in a
// click.
QByteArray toneSamples(TimerSignal signal, const QAudioFormat &format);

class SignalTones : public QObject
{
    Q_OBJECT

public:
    explicit SignalTones(QObject *parent = nullptr);
    ~SignalTones() override;

    // Cuts off a tone still playing. The sound output is looked for at the first signal, not
    // before: a game that never starts its timer never waits for the sound server.
    void play(TimerSignal signal);
    // Whether a sound output was found; false before the first signal.
    bool hasOutput() const { return m_sink != nullptr; }

private:
    bool m_looked = false;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    QByteArray m_samples;
    QBuffer m_playing;
};
