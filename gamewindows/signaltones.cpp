// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamewindows/signaltones.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Loud enough over a room's noise, short of clipping.
constexpr double loudness = 0.6;
// Length of the fade at each end of a burst. At 48000 Hz it comes to 384 frames.
constexpr double rampMilliseconds = 8;

// Writes one value between -1 and 1 in the given format, in machine byte order. memcpy is used, so
// 'at' needs no alignment. UInt8 is centred on 128, so 0.6 gives 128 + 76 = 204. Unknown formats
// leave the bytes as they are.
void putSample(char *at, double value, QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8: {
        const auto sample = quint8(std::lround(128 + value * 127));
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    case QAudioFormat::Int16: {
        const auto sample = qint16(std::lround(value * 32767));
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    case QAudioFormat::Int32: {
        const auto sample = qint32(std::llround(value * 2147483647.0));
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    case QAudioFormat::Float: {
        const auto sample = float(value);
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    case QAudioFormat::Unknown:
    case QAudioFormat::NSampleFormats:
        break;
    }
}

// Qt's sound server client says on the standard error that it found no server; a machine
// without sound is no fault here, and a host running the game from a terminal needs no note of
// it. Every other message goes on as usual.
QtMessageHandler usualHandler = nullptr;

// Only warnings with that prefix are dropped. Every other message goes to the handler that was
// installed before this one.
void withoutServerNotes(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QStringLiteral("PulseAudioService:")))
        return;
    usualHandler(type, context, text);
}

QAudioDevice quietlyFoundOutput()
{
    // The filter is installed only around the device lookup, and the previous handler is put back
    // straight after.
    usualHandler = qInstallMessageHandler(withoutServerNotes);
    QAudioDevice output = QMediaDevices::defaultAudioOutput();
    qInstallMessageHandler(usualHandler);
    return output;
}

} // namespace

std::vector<ToneBurst> tonePattern(TimerSignal signal)
{
    // Each burst is a frequency, a length and a pause after it. AnswersIn leaves the switch and
    // gets the final pattern: two short bursts and a long, lower one.
    switch (signal) {
    case TimerSignal::Start:
        return {{880, 300, 0}};
    case TimerSignal::TenSecondsLeft:
        return {{1320, 120, 80}, {1320, 120, 0}};
    case TimerSignal::TimeUp:
        return {{660, 800, 0}};
    case TimerSignal::AnswersIn:
        break;
    }
    return {{880, 150, 100}, {880, 150, 100}, {660, 500, 0}};
}

QByteArray toneSamples(TimerSignal signal, const QAudioFormat &format)
{
    const int rate = format.sampleRate();
    const int channels = format.channelCount();
    const int sampleBytes = format.bytesPerSample();
    // A format without a rate, channels or sample size gets no samples at all.
    if (rate <= 0 || channels <= 0 || sampleBytes <= 0)
        return {};
    QByteArray samples;
    for (const ToneBurst &burst : tonePattern(signal)) {
        // Frames in the burst, e.g. 48000 * 300 / 1000 = 14400 for Start.
        const int frames = rate * burst.milliseconds / 1000;
        const int ramp = std::max(1, int(rate * rampMilliseconds / 1000));
        const qsizetype start = samples.size();
        samples.resize(start + qsizetype(frames) * channels * sampleBytes);
        char *at = samples.data() + start;
        for (int frame = 0; frame < frames; ++frame) {
            // The envelope climbs from 0 over the ramp, holds at 1, and falls back to 0 at the
            // burst's last frame.
            const double envelope =
                std::min({1.0, double(frame) / ramp, double(frames - 1 - frame) / ramp});
            const double value =
                loudness * envelope * std::sin(2 * std::numbers::pi * burst.hertz * frame / rate);
            // Every channel of a frame gets the same value.
            for (int channel = 0; channel < channels; ++channel, at += sampleBytes)
                putSample(at, value, format.sampleFormat());
        }
        // The pause in bytes, e.g. 80 ms at 48000 Hz mono 16-bit is 3840 frames, or 7680 bytes.
        const qsizetype silence =
            qsizetype(rate) * burst.silenceAfter / 1000 * channels * sampleBytes;
        // Silence is the middle of the range: 128 for unsigned bytes, nought for the rest.
        samples.append(silence, format.sampleFormat() == QAudioFormat::UInt8 ? char(128) : 0);
    }
    return samples;
}

SignalTones::SignalTones(QObject *parent) : QObject(parent) {}

SignalTones::~SignalTones()
{
    // The sink is stopped before the buffer and bytes it reads from are destroyed.
    if (m_sink)
        m_sink->stop();
}

void SignalTones::play(TimerSignal signal)
{
    // The lookup runs once. If no output was found, m_sink stays empty and every later call
    // returns at once.
    if (!m_looked) {
        m_looked = true;
        const QAudioDevice output = quietlyFoundOutput();
        if (output.isNull())
            return;
        // 48 kHz mono 16-bit is tried first. Failing that, the device's preferred format is used,
        // which toneSamples can fill.
        m_format.setSampleRate(48000);
        m_format.setChannelCount(1);
        m_format.setSampleFormat(QAudioFormat::Int16);
        if (!output.isFormatSupported(m_format))
            m_format = output.preferredFormat();
        m_sink = std::make_unique<QAudioSink>(output, m_format);
    }
    if (!m_sink)
        return;
    // The sink is stopped and the buffer closed before m_samples is replaced, so the sink never
    // reads bytes while they change.
    m_sink->stop();
    m_playing.close();
    m_samples = toneSamples(signal, m_format);
    m_playing.setBuffer(&m_samples);
    m_playing.open(QIODevice::ReadOnly);
    m_sink->start(&m_playing);
}
