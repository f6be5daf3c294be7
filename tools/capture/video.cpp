// Frames and music into one video file, in the process, with FFmpeg's libraries: each frame is
// converted to 4:2:0 and encoded as the intro presents it, the music as it is recorded, and the
// muxer interleaves the two. MP4 carries H.264 and AAC, WebM VP9 and Opus, an animated WebP the
// picture alone.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "tools/capture/capture.h"

namespace capture {
namespace {

// Always returns false, so a caller can set the message and give up in one return statement.
bool fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

std::string text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

// What differs between the containers. `codecs` describes a file with music and `videoName` one
// without, so the summary never names an audio codec that was not opened.
struct Recipe {
    const char* muxer;
    const char* videoCodec;
    const char* audioCodec;  // nullptr: no music
    int audioRate, audioBitRate;
    const char* codecs;
    const char* videoName;
};

// The enum's value is the index, so the rows must stay in the order of VideoKind's values.
const Recipe& recipe(VideoKind kind) {
    static const Recipe recipes[] = {
        {"mp4", "libx264", "aac", musicRate, 160000, "H.264 and AAC", "H.264"},
        {"webm", "libvpx-vp9", "libopus", 48000, 128000, "VP9 and Opus", "VP9"},  // Opus runs at 48 kHz only
        {"webp", "libwebp_anim", nullptr, 0, 0, "animated WebP", "animated WebP"},
    };
    return recipes[static_cast<int>(kind)];
}

}  // namespace

// All that belongs to one output file. start() replaces the whole object, which releases what the
// previous file held, and the FFmpeg contexts are made only when the first frame arrives.
struct VideoFile::State {
    std::string file;  // where it is written
    std::string path;  // as messages name it
    VideoSettings settings;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    std::vector<std::uint8_t> converted;  // resampled music on its way into the FIFO
    std::int64_t audioPts = 0;
    // In encoder ticks. Pts start at 0, so -1 matches no packet until finish() sets the real
    // value.
    std::int64_t lastPts = -1, lastTicks = 0;  // the last frame, and how long it shows
    int frames = 0;
    int width = 0, height = 0;  // the picture, before padding to even sides
    bool headerWritten = false;

    // Copes with a file that was opened only in part, since each pointer starts as null. The I/O
    // context is closed first because avformat_free_context() does not close it; after a finished
    // file it is already null and is not closed twice.
    ~State() {
        if (format != nullptr && format->pb != nullptr) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(scaler);
        swr_free(&resampler);
        if (fifo != nullptr) av_audio_fifo_free(fifo);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
    }

    bool open(int frameWidth, int frameHeight, std::string* error);
    bool openAudio(const Recipe& r, std::string* error);
    bool send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string* error);
    bool encodeMusic(int samples, std::string* error);
    // Writes are buffered, so a call can succeed although an earlier flush failed; pb->error keeps
    // that failure. Needs format->pb, so it may be called only once avio_open() has succeeded.
    bool written(int code, std::string* error) const {
        if (code >= 0 && format->pb->error >= 0) return true;
        return fail(error, "cannot write " + path + ": " + text(code < 0 ? code : format->pb->error));
    }
};

// Runs on the first frame, whose size fixes the picture for the whole file. Both streams have to
// exist before the header is written, so the music encoder is opened ahead of the output file.
bool VideoFile::State::open(int frameWidth, int frameHeight, std::string* error) {
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for the user
    const Recipe& r = recipe(settings.kind);
    int code = avformat_alloc_output_context2(&format, nullptr, r.muxer, file.c_str());
    if (code < 0) return fail(error, std::string("no ") + r.muxer + " muxer: " + text(code));
    const AVCodec* codec = avcodec_find_encoder_by_name(r.videoCodec);
    if (codec == nullptr) return fail(error, std::string("this FFmpeg has no ") + r.videoCodec + " encoder");
    // Whole-number division: 641 wide at scaleDown 2 gives 320. The floor of 2 keeps a tiny window
    // from reaching zero.
    width = std::max(frameWidth / settings.scaleDown, 2);
    height = std::max(frameHeight / settings.scaleDown, 2);
    video = avcodec_alloc_context3(codec);
    // Rounds up to even: 441 becomes 442, while 624 stays 624. frame() fills the added column and
    // row.
    video->width = (width + 1) & ~1;  // 4:2:0 needs even sides; a window's client area may be odd
    video->height = (height + 1) & ~1;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // With rate 60 and per 2, a tick is 1/60 s and the frame rate is 30.
    video->time_base = AVRational{1, settings.rate};  // a frame lasts `per` ticks, the last one perhaps fewer
    video->framerate = AVRational{settings.rate, settings.per};
    // Counted in frames: 60 / 2 * 5 = 150. The floor of 1 covers a rate below `per`, where the
    // division gives 0.
    video->gop_size = std::max(settings.rate / settings.per * 5, 1);  // a seek point every 5 s
    // swscale converts with the BT.601 matrix into the limited range: say so, or players guess.
    video->colorspace = AVCOL_SPC_SMPTE170M;
    video->color_primaries = AVCOL_PRI_SMPTE170M;
    video->color_trc = AVCOL_TRC_SMPTE170M;
    video->color_range = AVCOL_RANGE_MPEG;
    // Such containers keep the codec's setup data in their header, not in the packets. The encoder
    // has to know before avcodec_open2().
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    switch (settings.kind) {
        case VideoKind::Mp4:
            av_dict_set(&options, "crf", "20", 0);
            av_dict_set(&options, "preset", "veryfast", 0);  // at least 4x real time on two busy cores
            break;
        case VideoKind::Webm:
            // With a bit rate set, libvpx would take crf only as a quality bound under that rate.
            video->bit_rate = 0;  // constant quality
            av_dict_set(&options, "crf", "32", 0);
            av_dict_set(&options, "deadline", "good", 0);
            av_dict_set(&options, "cpu-used", "5", 0);
            av_dict_set(&options, "row-mt", "1", 0);
            break;
        case VideoKind::Webp:
            av_dict_set(&options, "quality", "70", 0);
            break;
    }
    // The encoder takes the entries it knows out of the dictionary. Freeing the rest also resets
    // the pointer to null, so the muxer's options below start from an empty one.
    code = avcodec_open2(video, codec, &options);
    av_dict_free(&options);
    if (code < 0) return fail(error, std::string("cannot start the ") + r.videoCodec + " encoder: " + text(code));
    videoStream = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video);
    // Only a wish: avformat_write_header() may choose another time base, which is why send()
    // rescales every packet.
    videoStream->time_base = video->time_base;

    picture = av_frame_alloc();
    picture->format = video->pix_fmt;
    picture->width = video->width;
    picture->height = video->height;
    packet = av_packet_alloc();
    if (av_frame_get_buffer(picture, 0) < 0) return fail(error, "out of memory");
    if (settings.audio && r.audioCodec != nullptr && !openAudio(r, error)) return false;

    code = avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) return fail(error, "cannot write " + path + ": " + text(code));
    if (settings.kind == VideoKind::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);  // plays while it loads
    if (settings.kind == VideoKind::Webp) av_dict_set(&options, "loop", "0", 0);              // for ever
    code = avformat_write_header(format, &options);
    av_dict_free(&options);
    headerWritten = code >= 0;
    return written(code, error);
}

// Opens the music encoder, its stream, the resampler and the FIFO. The FIFO is needed because
// music arrives in pieces of any length while an encoder may want frames of one fixed size.
bool VideoFile::State::openAudio(const Recipe& r, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(r.audioCodec);
    if (codec == nullptr) return fail(error, std::string("this FFmpeg has no ") + r.audioCodec + " encoder");
    audio = avcodec_alloc_context3(codec);
    // The encoder's first listed format is used, which may be planar or interleaved; the resampler
    // converts to it.
    audio->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    audio->sample_rate = r.audioRate;
    audio->bit_rate = r.audioBitRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;  // swr_alloc_set_opts2 takes it as non-const
    av_channel_layout_copy(&audio->ch_layout, &stereo);
    audio->time_base = AVRational{1, r.audioRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(audio, codec, nullptr);
    if (code < 0) return fail(error, std::string("cannot start the ") + r.audioCodec + " encoder: " + text(code));
    audioStream = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    audioStream->time_base = audio->time_base;

    // The input side is fixed: interleaved 16-bit stereo at musicRate, which is what music() must
    // be given.
    code = swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &stereo,
                               AV_SAMPLE_FMT_S16, musicRate, 0, nullptr);
    if (code < 0 || (code = swr_init(resampler)) < 0) return fail(error, "cannot convert the music: " + text(code));
    // A frame_size of 0 means the encoder takes any length; 1024 is then the piece size here and
    // in music().
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    // Only a starting size, as av_audio_fifo_write() enlarges the FIFO when needed.
    fifo = av_audio_fifo_alloc(audio->sample_fmt, 2, frameSize * 4);
    sound = av_frame_alloc();
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    sound->nb_samples = frameSize;
    av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    if (fifo == nullptr || av_frame_get_buffer(sound, 0) < 0) return fail(error, "out of memory");
    return true;
}

// Hands over one frame and writes every packet that is ready, which may be none or several, as
// encoders hold frames back. A null frame drains the encoder, after which it accepts no more.
// EAGAIN (it wants more input) and EOF (it is drained) are the normal ends of the loop.
bool VideoFile::State::send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string* error) {
    int code = avcodec_send_frame(codec, frame);
    if (code < 0) return fail(error, "cannot encode " + path + ": " + text(code));
    while ((code = avcodec_receive_packet(codec, packet)) == 0) {
        // Compared before the rescaling, since lastPts is in encoder ticks. The shorter duration
        // reaches the last frame when its packet comes out after finish() has set lastPts.
        if (codec == video) packet->duration = packet->pts == lastPts ? lastTicks : settings.per;
        // For example, 2 ticks of 1/60 s become 33 in a stream that counts milliseconds.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (!written(av_interleaved_write_frame(format, packet), error)) return false;
    }
    return code == AVERROR(EAGAIN) || code == AVERROR_EOF || fail(error, "cannot encode " + path + ": " + text(code));
}

// Encodes `samples` from the FIFO as one audio frame; a short last one is padded with silence where
// the encoder takes whole frames only.
bool VideoFile::State::encodeMusic(int samples, std::string* error) {
    // The encoder may still hold a reference to the buffer of the previous call.
    if (av_frame_make_writable(sound) < 0) return fail(error, "out of memory");
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : samples;
    const bool shortAllowed = audio->frame_size == 0 || (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    sound->nb_samples = shortAllowed ? samples : frameSize;
    // Silence first, then the samples over its start: 300 samples left for a frame of 1024 leave
    // 724 silent at the end.
    av_samples_set_silence(sound->data, 0, sound->nb_samples, 2, audio->sample_fmt);
    av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), samples);
    // The time base is one sample, so the pts is the number of samples sent before this frame.
    sound->pts = audioPts;
    audioPts += sound->nb_samples;
    return send(audio, audioStream, sound, error);
}

// A State exists from the start, so the accessors work before start() and give zeros.
VideoFile::VideoFile() : s_(std::make_unique<State>()) {}
VideoFile::~VideoFile() = default;

// Only notes the settings; the file is not created before the first frame() call.
void VideoFile::start(const std::string& path, const std::string& shown, const VideoSettings& settings) {
    s_ = std::make_unique<State>();
    s_->file = path;
    s_->path = shown;
    s_->settings = settings;
}

// Scales and converts one frame into the shared picture, pads it and encodes it. Later frames of
// another size are scaled to the first one's: after 624x441, an 800x600 frame is squeezed into
// 624x441.
bool VideoFile::frame(const kit::Frame& frame, std::string* error) {
    State& s = *s_;
    if (s.format == nullptr && !s.open(frame.width, frame.height, error)) return false;
    const AVPixelFormat source = frame.format == kit::PixelFormat::RGB565 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGR0;
    const bool sameSize = frame.width == s.width && frame.height == s.height;
    // Keeps the context while sizes and format stay the same and replaces it when they change.
    s.scaler = sws_getCachedContext(s.scaler, frame.width, frame.height, source, s.width, s.height, AV_PIX_FMT_YUV420P,
                                    sameSize ? SWS_POINT : SWS_AREA, nullptr, nullptr, nullptr);
    // Encoders may keep references to earlier pictures, so the buffer must not be overwritten
    // while shared.
    if (s.scaler == nullptr || av_frame_make_writable(s.picture) < 0) return fail(error, "cannot convert the frames");
    const std::uint8_t* planes[1] = {static_cast<const std::uint8_t*>(frame.pixels)};
    const int pitches[1] = {frame.pitch};
    sws_scale(s.scaler, planes, pitches, 0, frame.height, s.picture->data, s.picture->linesize);
    // The padding to even sides repeats the last row and column; the chroma planes already cover it.
    std::uint8_t* luma = s.picture->data[0];
    const int stride = s.picture->linesize[0];
    // The column goes before the row: the row copy takes the whole stride and so fills the corner
    // too.
    if (s.picture->width > s.width)
        for (int y = 0; y < s.height; ++y) luma[y * stride + s.width] = luma[y * stride + s.width - 1];
    if (s.picture->height > s.height) std::memcpy(luma + s.height * stride, luma + (s.height - 1) * stride, stride);
    // With per 2 the pts run 0, 2, 4.
    s.picture->pts = std::int64_t(s.frames++) * s.settings.per;
    return s.send(s.video, s.videoStream, s.picture, error);
}

// `frames` counts samples per channel. The music encoder opens with the first frame(), so music
// handed over earlier is dropped, as it is for a file without audio, and both count as success.
bool VideoFile::music(const std::int16_t* samples, int frames, std::string* error) {
    State& s = *s_;
    if (s.audio == nullptr || (frames <= 0 && samples != nullptr)) return true;
    // samples == nullptr drains what the resampler holds back.
    const int room = swr_get_out_samples(s.resampler, std::max(frames, 0));
    // At least one sample, because FFmpeg reports a size of zero as an error.
    const int bytes = av_samples_get_buffer_size(nullptr, 2, std::max(room, 1), s.audio->sample_fmt, 1);
    if (bytes < 0) return fail(error, "cannot convert the music");
    s.converted.resize(std::size_t(bytes));
    // An interleaved format uses only the first pointer, with the whole buffer behind it.
    std::uint8_t* planes[2] = {s.converted.data(), s.converted.data() + bytes / 2};  // planar: one half each
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
    const int made = swr_convert(s.resampler, planes, room, samples != nullptr ? in : nullptr, frames);
    if (made < 0) return fail(error, "cannot convert the music: " + text(made));
    if (made > 0 && av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(planes), made) < made)
        return fail(error, "out of memory");
    const int frameSize = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    // Less than one full frame stays in the FIFO for the next call or for finish().
    while (av_audio_fifo_size(s.fifo) >= frameSize)
        if (!s.encodeMusic(frameSize, error)) return false;
    return true;
}

// `ticks` is the length of the whole video. With per 2 and 150 frames the last pts is 298, so 299
// ticks show the last frame for 1 tick and 300 for 2; the clamp keeps it between 1 and `per`. This
// has to be set before the video encoder is drained below.
bool VideoFile::finish(std::int64_t ticks, std::string* error) {
    State& s = *s_;
    if (s.format == nullptr) return fail(error, "no frame to write into " + s.path);
    s.lastPts = std::int64_t(s.frames - 1) * s.settings.per;
    s.lastTicks = std::clamp<std::int64_t>(ticks - s.lastPts, 1, s.settings.per);
    if (s.audio != nullptr) {
        if (!music(nullptr, 0, error)) return false;
        // What is left is shorter than one frame, so a single call empties the FIFO and fits the
        // buffer of `sound`.
        if (av_audio_fifo_size(s.fifo) > 0 && !s.encodeMusic(av_audio_fifo_size(s.fifo), error)) return false;
        if (!s.send(s.audio, s.audioStream, nullptr, error)) return false;
    }
    // Both encoders must be drained before the trailer, after which no packet can be added.
    if (!s.send(s.video, s.videoStream, nullptr, error)) return false;
    if (!s.written(av_write_trailer(s.format), error)) return false;
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    const int code = avio_closep(&s.format->pb);
    return code >= 0 || fail(error, "cannot write " + s.path + ": " + text(code));
}

int VideoFile::frames() const { return s_->frames; }
// The picture's size without the padding, 0 until the first frame.
int VideoFile::width() const { return s_->width; }
int VideoFile::height() const { return s_->height; }
const char* VideoFile::codecs() const {
    const Recipe& r = recipe(s_->settings.kind);
    // Goes by whether the music encoder was opened, not by what the settings asked for.
    return s_->audio != nullptr ? r.codecs : r.videoName;
}

}  // namespace capture
