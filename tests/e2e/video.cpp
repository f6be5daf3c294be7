// The FFmpeg decoder of the capture tests.
#include "tests/e2e/video.h"

#ifdef QUILL_HAVE_FFMPEG
#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace e2e {
namespace {

// Reads a little-endian 32-bit count from the packet's skip data: offset 0 holds the samples to
// drop at the start, offset 4 those at the end. Missing or short data gives 0, which leaves the
// caller's times unchanged.
std::uint32_t sideData32(const AVPacket* packet, int at) {
    std::size_t size = 0;
    const std::uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    return data != nullptr && size >= 10 ? std::uint32_t(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24) : 0;
}

}  // namespace

// A player's view of the file: each packet's span with what the decoder drops at either end.
Decoded decode(const std::filesystem::path& path) {
    Decoded d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return d;
    // Fills in stream details that the header may lack, such as the average frame rate used below.
    avformat_find_stream_info(format, nullptr);
    // Negative when there is no video; the decoder then stays null, and the spans are still
    // measured.
    const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;
    if (videoIndex >= 0) {
        const AVCodecParameters* par = format->streams[videoIndex]->codecpar;
        decoder = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
        avcodec_parameters_to_context(decoder, par);
        avcodec_open2(decoder, decoder->codec, nullptr);
        d.width = par->width;
        d.height = par->height;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    // One packet may yield no picture or several, so this takes pictures until the decoder has
    // none ready.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, picture) == 0) {
            // Later pictures are counted but not converted.
            if (d.frames++ > 0) continue;
            d.first.width = picture->width;
            d.first.height = picture->height;
            d.first.rgb.resize(std::size_t(picture->width) * picture->height * 3);
            SwsContext* toRgb = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format), picture->width,
                                               picture->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
            std::uint8_t* planes[1] = {d.first.rgb.data()};
            // Rows are packed without padding to match the buffer: 640 pixels take 1920 bytes.
            const int pitches[1] = {picture->width * 3};
            sws_scale(toRgb, picture->data, picture->linesize, 0, picture->height, planes, pitches);
            sws_freeContext(toRgb);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        const AVCodecParameters* par = stream->codecpar;
        // Anything that is not video is counted as audio.
        StreamSpan& span = par->codec_type == AVMEDIA_TYPE_VIDEO ? d.video : d.audio;
        span.codec = avcodec_get_name(par->codec_id);
        const double tb = av_q2d(stream->time_base);
        double start = packet->pts * tb, end = (packet->pts + packet->duration) * tb;
        // One frame's length stands in for it: at 50 frames a second, the end is 0.02 s after the
        // start.
        if (packet->duration == 0 && par->codec_type == AVMEDIA_TYPE_VIDEO)  // WebM leaves it out
            end = start + 1 / av_q2d(stream->avg_frame_rate);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0) {  // priming and padding the decoder drops
            start += double(sideData32(packet, 0)) / par->sample_rate;
            end -= double(sideData32(packet, 4)) / par->sample_rate;
            // Applies to the first packet alone, and counts at 48000 Hz whatever the stream's
            // rate: 312 samples are 6.5 ms.
            if (span.packets == 0 && par->codec_id == AV_CODEC_ID_OPUS && par->extradata_size >= 12)  // OpusHead's pre-skip
                start += double(par->extradata[10] | par->extradata[11] << 8) / 48000;
        }
        // Packets can arrive out of display order, hence min and max. The first packet sets both,
        // since the initial 0 would win the min; the packet count must therefore rise last.
        span.start = span.packets == 0 ? start : std::min(span.start, start);
        span.end = span.packets++ == 0 ? end : std::max(span.end, end);
        if (packet->stream_index == videoIndex && avcodec_send_packet(decoder, packet) >= 0) drain();
        av_packet_unref(packet);
    }
    // A null packet makes the decoder hand over the pictures it still holds; without it the count
    // could fall short.
    if (decoder != nullptr && avcodec_send_packet(decoder, nullptr) >= 0) drain();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    // Means that the file was opened and read, not that a picture was decoded; frames tells that.
    d.ok = true;
    return d;
}

}  // namespace e2e
#endif
