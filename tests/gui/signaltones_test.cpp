// SPDX-License-Identifier: GPL-3.0-or-later
// The timer's signals as the program makes them: each pattern's tones in any sample format the
// sound output asks for, at their pitch and length, rising and falling without a click; and
// silence, not a failure, where there is no sound output.

#include "gamewindows/signaltones.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Checks the timer's signal tones as rendered samples. A parameterised test asks toneSamples for
// every signal in four sample formats and decodes the first channel to values from -1 to 1. It
// then walks the bytes burst by burst, using the milliseconds and silenceAfter that tonePattern
// gives for each burst. For each burst it checks loudness, the start and end near nought, and
// pitch by zero crossings, then the silence after it and that nothing follows the last. Two plain
// tests check how many bursts each pattern has, and that SignalTones looks for a sound output only
// when a signal is first played.
struct FormatCase
{
    const char *name;
    int rate;
    int channels;
    QAudioFormat::SampleFormat sampleFormat;
};

// Lets gtest print a row by its name in failure messages.
std::ostream &operator<<(std::ostream &out, const FormatCase &row)
{
    return out << row.name;
}

// Each decoded sample format appears once, in mono and stereo, at rates from 8 kHz to 96 kHz.
const FormatCase formatCases[] = {
    {"int16_mono_48k", 48000, 1, QAudioFormat::Int16},
    {"float_stereo_44k", 44100, 2, QAudioFormat::Float},
    {"uint8_mono_8k", 8000, 1, QAudioFormat::UInt8},
    {"int32_stereo_96k", 96000, 2, QAudioFormat::Int32},
};

// The first channel's samples as values from -1 to 1.
std::vector<double> firstChannel(const QByteArray &bytes, const QAudioFormat &format)
{
    std::vector<double> values;
    const int frame = format.bytesPerFrame();
    // Steps a whole frame at a time and reads only its first bytes, so only channel one is seen; a
    // trailing partial frame is dropped. For float stereo a frame is 8 bytes, and channel one is
    // the first 4.
    for (qsizetype at = 0; at + frame <= bytes.size(); at += frame) {
        const char *sample = bytes.constData() + at;
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8:
            // Unsigned bytes centre on 128: 255 gives 1.0, 128 gives 0, 0 gives about -1.008.
            values.push_back((quint8(*sample) - 128) / 127.0);
            break;
        case QAudioFormat::Int16: {
            qint16 value;
            std::memcpy(&value, sample, sizeof value);
            values.push_back(value / 32767.0);
            break;
        }
        case QAudioFormat::Int32: {
            qint32 value;
            std::memcpy(&value, sample, sizeof value);
            values.push_back(value / 2147483647.0);
            break;
        }
        case QAudioFormat::Float: {
            float value;
            std::memcpy(&value, sample, sizeof value);
            values.push_back(value);
            break;
        }
        default:
            // A format with no decoding fails the test and returns what was decoded so far.
            ADD_FAILURE() << "no such format here";
            return values;
        }
    }
    return values;
}

class SignalTonesIn : public testing::TestWithParam<FormatCase>
{
};

TEST_P(SignalTonesIn, SoundEachBurstAtItsPitchAndLength)
{
    const FormatCase &row = GetParam();
    QAudioFormat format;
    format.setSampleRate(row.rate);
    format.setChannelCount(row.channels);
    format.setSampleFormat(row.sampleFormat);
    for (const TimerSignal signal : {TimerSignal::Start, TimerSignal::TenSecondsLeft,
                                     TimerSignal::TimeUp, TimerSignal::AnswersIn}) {
        SCOPED_TRACE(int(signal));
        const std::vector<ToneBurst> pattern = tonePattern(signal);
        const std::vector<double> samples = firstChannel(toneSamples(signal, format), format);
        std::size_t at = 0;
        for (const ToneBurst &burst : pattern) {
            // Integer division: at 44100 Hz a 100 ms burst is 4410 frames.
            const std::size_t frames =
                std::size_t(row.rate) * std::size_t(burst.milliseconds) / 1000;
            const std::size_t silence =
                std::size_t(row.rate) * std::size_t(burst.silenceAfter) / 1000;
            // Stops this format before indexing past the decoded samples.
            ASSERT_LE(at + frames + silence, samples.size());
            double peak = 0;
            int crossings = 0;
            for (std::size_t i = at; i < at + frames; ++i) {
                peak = std::max(peak, std::abs(samples[i]));
                // A crossing is a sign change between neighbours; an exact zero counts as
                // non-negative.
                if (i > at && (samples[i - 1] < 0) != (samples[i] < 0))
                    ++crossings;
            }
            // Loud, short of clipping; starting and ending at nought, so that it clicks neither
            // in nor out.
            EXPECT_GT(peak, 0.5);
            EXPECT_LT(peak, 0.65);
            EXPECT_LT(std::abs(samples[at]), 0.02);
            EXPECT_LT(std::abs(samples[at + frames - 1]), 0.02);
            // A sine crosses nought twice a period.
            const double expected = 2 * burst.hertz * burst.milliseconds / 1000;
            EXPECT_NEAR(crossings, expected, expected * 0.03 + 2);
            for (std::size_t i = at + frames; i < at + frames + silence; ++i)
                ASSERT_LT(std::abs(samples[i]), 0.01) << "silence between bursts";
            // The next burst is expected to start exactly after this burst and its silence.
            at += frames + silence;
        }
        // The rendered length must equal the sum of every burst and its silence.
        EXPECT_EQ(at, samples.size()) << "nothing after the last burst";
    }
}

INSTANTIATE_TEST_SUITE_P(Game, SignalTonesIn, testing::ValuesIn(formatCases),
                         [](const testing::TestParamInfo<FormatCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(SignalTones, EachSignalSoundsItsOwnWay)
{
    const auto start = tonePattern(TimerSignal::Start);
    const auto tenLeft = tonePattern(TimerSignal::TenSecondsLeft);
    const auto timeUp = tonePattern(TimerSignal::TimeUp);
    const auto answersIn = tonePattern(TimerSignal::AnswersIn);
    EXPECT_EQ(start.size(), 1u);
    EXPECT_EQ(tenLeft.size(), 2u);
    EXPECT_EQ(timeUp.size(), 1u);
    EXPECT_EQ(answersIn.size(), 3u);
    EXPECT_GT(timeUp[0].milliseconds, start[0].milliseconds) << "time up is the long one";
    EXPECT_NE(timeUp[0].hertz, start[0].hertz);
}

TEST(SignalTones, WithoutASoundOutputPlayNothingAndSayNothing)
{
    SignalTones tones;
    // The output is looked up lazily, so a new object reports none.
    EXPECT_FALSE(tones.hasOutput()) << "nothing is looked for before the first signal";
    tones.play(TimerSignal::Start);
    tones.play(TimerSignal::TimeUp);
    // Either result passes. Playing must simply not fail on a machine without a default output.
    EXPECT_EQ(tones.hasOutput(), !QMediaDevices::defaultAudioOutput().isNull());
}

} // namespace
