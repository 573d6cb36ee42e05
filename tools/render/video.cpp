/*
 * Writes RGBA pictures into an H.264 MP4 and reads such files back for checking. VideoWriter::Open
 * sets up the encoder and an MP4 muxer that write to the path plus ".part". Add turns a picture
 * into BT.709 limited-range 4:2:0 once and sends it `count` times with consecutive timestamps,
 * draining packets to the muxer after each send. Close flushes the encoder, writes the trailer
 * with the index moved to the front, and renames the part file to the real name; a writer
 * destroyed before that deletes the part file. ReadVideoInfo and DecodeVideoFrame share OpenInput:
 * the first counts the video stream's packets and checks the box order, the second decodes up to
 * one frame number and converts it back to RGBA.
 */
#include "video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace render {

namespace {

// Turns a negative libav return code into libav's own text for it.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

// libav's own chatter (x264's statistics, a demuxer's complaints) stays out of the tool's
// output: every failure comes back as our own message with libav's reason.
void QuietLibraries() {
  // A function-local static runs its initializer once, even when several threads call this. The
  // log level is process-wide, so every later libav call is quiet below fatal.
  static const bool once = [] {
    av_log_set_level(AV_LOG_FATAL);
    return true;
  }();
  (void)once;
}

// BT.709, limited range, in 16.16 fixed point.
constexpr int kFix = 1 << 16;
// Rounds half away from zero into 16.16 fixed point: F(0.5) is 32768 and F(-0.5) is -32768.
constexpr int F(double v) { return static_cast<int>(v * kFix + (v < 0 ? -0.5 : 0.5)); }
// The luma weights are scaled by 219/255, so 0..255 per channel maps to 16..235 once 16 is added.
constexpr int kYr = F(0.2126 * 219 / 255), kYg = F(0.7152 * 219 / 255), kYb = F(0.0722 * 219 / 255);
constexpr double kC = 224.0 / 255;
// The chroma weights are scaled by 224/255. 1.8556 is 2(1 - 0.0722) and 1.5748 is 2(1 - 0.2126),
// which give Cb and Cr each a spread of 224 around 128.
constexpr int kUr = F(-0.2126 / 1.8556 * kC), kUg = F(-0.7152 / 1.8556 * kC), kUb = F(0.9278 / 1.8556 * kC);
constexpr int kVr = F(0.7874 / 1.5748 * kC), kVg = F(-0.7152 / 1.5748 * kC), kVb = F(-0.0722 / 1.5748 * kC);

// Adding kFix/2 before the shift rounds to nearest. The weights are positive and sum to 219/255,
// so white gives 16 + 219 = 235 and black gives 16, with no clamp needed.
uint8_t Luma(int r, int g, int b) { return static_cast<uint8_t>(16 + ((kYr * r + kYg * g + kYb * b + kFix / 2) >> 16)); }
// From the sum of four pixels' channels.
uint8_t ChromaB(int r4, int g4, int b4) {
  // The input is a sum of four pixels, so the shift by 18 divides by 4 x 65536, and 2 x kFix is
  // the half that rounds it. Pure blue as four pixels is b4 = 1020, times 0.4392 is about 448, /4
  // is 112, and 128 + 112 gives 240.
  return static_cast<uint8_t>(std::clamp(128 + ((kUr * r4 + kUg * g4 + kUb * b4 + 2 * kFix) >> 18), 16, 240));
}
uint8_t ChromaR(int r4, int g4, int b4) {
  return static_cast<uint8_t>(std::clamp(128 + ((kVr * r4 + kVg * g4 + kVb * b4 + 2 * kFix) >> 18), 16, 240));
}

// Walks the top-level MP4 boxes in order and reports whether "moov" comes before "mdat". A read
// that fails, a size of 0, a size smaller than its header, or 64 boxes without either gives false.
bool IsMoovFirst(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Top-level boxes: 32-bit size and type, size 1 = a 64-bit size follows, 0 = to the end.
  for (int boxes = 0; boxes < 64; ++boxes) {
    unsigned char head[16];
    if (!in.read(reinterpret_cast<char*>(head), 8)) return false;
    uint64_t size = (uint64_t{head[0]} << 24) | (uint64_t{head[1]} << 16) | (uint64_t{head[2]} << 8) | head[3];
    const std::string type(reinterpret_cast<char*>(head) + 4, 4);
    if (type == "moov") return true;
    if (type == "mdat") return false;
    uint64_t headerSize = 8;
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(head + 8), 8)) return false;
      size = 0;
      // The 64-bit size is big-endian, like the 32-bit one, and is read one byte at a time.
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
      headerSize = 16;
    }
    if (size == 0 || size < headerSize) return false;
    // Skips the rest of the box, since the header has already been read.
    in.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
  }
  return false;
}

struct InputCloser {
  // avformat_close_input takes a pointer to the pointer, so it is given the address of this local
  // copy.
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Takes ownership as soon as the open succeeds, so the later failures close the input through
// `input`. On success `stream` is the index of the video stream libavformat rates best.
bool OpenInput(const std::string& path, Input& input, int& stream, std::string& error) {
  QuietLibraries();
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (rc < 0) {
    error = path + ": cannot be read as a video (" + AvError(rc) + ")";
    return false;
  }
  input.reset(raw);
  if ((rc = avformat_find_stream_info(raw, nullptr)) < 0) {
    error = path + ": no stream information (" + AvError(rc) + ")";
    return false;
  }
  stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) {
    error = path + ": holds no video stream";
    return false;
  }
  return true;
}

}  // namespace

// Uses the same arithmetic as Add. Each channel is multiplied by 4 to stand for a 2 x 2 block of
// that colour, so the result is what a flat area of it becomes in the file.
void RgbToYuv709(uint8_t r, uint8_t g, uint8_t b, uint8_t& y, uint8_t& cb, uint8_t& cr) {
  y = Luma(r, g, b);
  cb = ChromaB(r * 4, g * 4, b * 4);
  cr = ChromaR(r * 4, g * 4, b * 4);
}

// Owns every libav object of one file being written. Next is the timestamp of the next frame and
// so also the number of frames sent. FileOpen says whether Format->pb still needs closing. Done is
// set only after the rename.
struct VideoWriter::State {
  AVFormatContext* Format = nullptr;
  AVCodecContext* Codec = nullptr;
  AVStream* Stream = nullptr;
  AVFrame* Frame = nullptr;
  AVPacket* Packet = nullptr;
  std::string Path, Part;
  int NominalWidth = 0, NominalHeight = 0;
  int64_t Next = 0;
  bool FileOpen = false, Done = false;

  // The output's pb is not closed by avformat_free_context, so it is closed first. Without Done
  // the part file is deleted, which is how a dropped or failed writer leaves nothing behind.
  ~State() {
    av_packet_free(&Packet);
    av_frame_free(&Frame);
    avcodec_free_context(&Codec);
    if (Format) {
      if (FileOpen) avio_closep(&Format->pb);
      avformat_free_context(Format);
    }
    if (!Done && !Part.empty()) std::remove(Part.c_str());
  }

  // Hands every packet the encoder has ready to the file.
  bool Drain(std::string& error) {
    for (;;) {
      int rc = avcodec_receive_packet(Codec, Packet);
      // EAGAIN means the encoder needs more frames and EOF means it has been drained; both end the
      // loop without an error.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) {
        error = Path + ": the encoder failed (" + AvError(rc) + ")";
        return false;
      }
      // Timestamps are counted in frames (1/fps), and the muxer's stream time base may differ
      // after the header is written, so each packet is rescaled.
      av_packet_rescale_ts(Packet, Codec->time_base, Stream->time_base);
      Packet->stream_index = Stream->index;
      rc = av_interleaved_write_frame(Format, Packet);
      if (rc < 0) {
        error = Path + ": cannot be written (" + AvError(rc) + ")";
        return false;
      }
    }
  }
};

// Defined here, where State is a complete type, so that state_ can destroy it.
VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

// 0 before any Open that succeeded; otherwise the number of frames sent so far.
int64_t VideoWriter::FramesWritten() const { return state_ ? state_->Next : 0; }
int VideoWriter::Width() const { return state_ && state_->Codec ? state_->Codec->width : 0; }
int VideoWriter::Height() const { return state_ && state_->Codec ? state_->Codec->height : 0; }

bool VideoWriter::Open(const std::string& path, int width, int height, int framesPerSecond, std::string& error) {
  QuietLibraries();
  // Dropping any earlier writer first deletes its unfinished part file, and a failed Open then
  // leaves no video open.
  state_.reset();
  if (width < 2 || height < 2 || width > kMaxVideoSide || height > kMaxVideoSide) {
    error = path + ": a video is 2 to " + std::to_string(kMaxVideoSide) + " pixels wide and high, not " +
            std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  if (framesPerSecond < 1 || framesPerSecond > 120) {
    error = path + ": " + std::to_string(framesPerSecond) + " frames a second is out of range (1 to 120)";
    return false;
  }
  // Built locally and moved into state_ only at the end, so any early return destroys it and
  // removes a part file it may already have made.
  auto s = std::make_unique<State>();
  s->Path = path;
  s->Part = path + ".part";
  s->NominalWidth = width;
  s->NominalHeight = height;

  // Looks up libx264 by name first; if it is missing, any H.264 encoder is used.
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) {
    error = path + ": this libavcodec has no H.264 encoder (Debian's is built with libx264)";
    return false;
  }
  int rc = avformat_alloc_output_context2(&s->Format, nullptr, "mp4", s->Part.c_str());
  if (rc < 0 || !s->Format) {
    error = path + ": libavformat cannot write MP4 (" + AvError(rc) + ")";
    return false;
  }
  s->Stream = avformat_new_stream(s->Format, nullptr);
  s->Codec = avcodec_alloc_context3(codec);
  s->Frame = av_frame_alloc();
  s->Packet = av_packet_alloc();
  if (!s->Stream || !s->Codec || !s->Frame || !s->Packet) {
    error = path + ": out of memory for the encoder";
    return false;
  }
  AVCodecContext* c = s->Codec;
  // Rounds each side up to even: 161 becomes 162. Add fills the extra column or row.
  c->width = (width + 1) & ~1;  // 4:2:0 needs even sides
  c->height = (height + 1) & ~1;
  c->time_base = AVRational{1, framesPerSecond};
  c->framerate = AVRational{framesPerSecond, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // At 25 frames a second a key frame comes every 50 frames.
  c->gop_size = framesPerSecond * 2;  // a seek in a browser lands within two seconds
  c->color_range = AVCOL_RANGE_MPEG;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  // 0 leaves the thread count to libavcodec.
  c->thread_count = 0;
  // Formats that keep codec headers out of band get them in extradata rather than in the stream.
  if (s->Format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* codecOptions = nullptr;
  // High profile plays everywhere that plays H.264 today; "veryfast" keeps long playbacks
  // quick on small machines, and CRF 20 keeps the captions' letters clean.
  av_dict_set(&codecOptions, "preset", "veryfast", 0);
  av_dict_set(&codecOptions, "crf", "20", 0);
  av_dict_set(&codecOptions, "profile", "high", 0);
  rc = avcodec_open2(c, codec, &codecOptions);
  av_dict_free(&codecOptions);
  if (rc < 0) {
    error = path + ": the H.264 encoder cannot start (" + AvError(rc) + ")";
    return false;
  }
  // This runs after avcodec_open2 so the stream receives the encoder's final parameters, extradata
  // included.
  if ((rc = avcodec_parameters_from_context(s->Stream->codecpar, c)) < 0) {
    error = path + ": " + AvError(rc);
    return false;
  }
  s->Stream->time_base = c->time_base;
  s->Stream->avg_frame_rate = c->framerate;
  if ((rc = avio_open(&s->Format->pb, s->Part.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = path + ": cannot be written (" + AvError(rc) + ")";
    return false;
  }
  s->FileOpen = true;
  AVDictionary* muxOptions = nullptr;
  // With faststart the trailer moves the index to the front, which ReadVideoInfo's IndexAtFront
  // reports.
  av_dict_set(&muxOptions, "movflags", "+faststart", 0);
  rc = avformat_write_header(s->Format, &muxOptions);
  av_dict_free(&muxOptions);
  if (rc < 0) {
    error = path + ": cannot be written (" + AvError(rc) + ")";
    return false;
  }
  s->Frame->format = c->pix_fmt;
  s->Frame->width = c->width;
  s->Frame->height = c->height;
  // The frame buffer uses the padded coded size, and Add writes into it again for every picture.
  if ((rc = av_frame_get_buffer(s->Frame, 0)) < 0) {
    error = path + ": out of memory for a frame (" + AvError(rc) + ")";
    return false;
  }
  state_ = std::move(s);
  return true;
}

bool VideoWriter::Add(const Image& picture, int count, std::string& error) {
  if (!state_ || state_->Done) {
    error = "no video is open";
    return false;
  }
  State& s = *state_;
  if (count < 1 || count > kMaxFramesPerDay) {
    error = s.Path + ": a picture stays 1 to " + std::to_string(kMaxFramesPerDay) + " frames, not " +
            std::to_string(count);
    return false;
  }
  // If the encoder still refers to the buffer, the frame gets a new one, so the previous picture
  // is not overwritten.
  int rc = av_frame_make_writable(s.Frame);  // the encoder may still hold the last one
  if (rc < 0) {
    error = s.Path + ": out of memory for a frame (" + AvError(rc) + ")";
    return false;
  }
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  // The padding to even sides repeats the last column and row; a smaller picture leaves white.
  auto at = [&](int x, int y) -> const uint8_t* {
    x = std::min(x, s.NominalWidth - 1);
    y = std::min(y, s.NominalHeight - 1);
    if (x >= picture.Width || y >= picture.Height) return kWhite;
    return &picture.Rgba[(static_cast<size_t>(y) * picture.Width + x) * 4];
  };
  AVFrame* f = s.Frame;
  // The coded sides are even, so each step covers a full 2 x 2 block: four luma samples and one Cb
  // and one Cr from the block's channel sums.
  for (int y = 0; y < f->height; y += 2) {
    uint8_t* luma0 = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
    uint8_t* luma1 = luma0 + f->linesize[0];
    uint8_t* cb = f->data[1] + static_cast<ptrdiff_t>(y / 2) * f->linesize[1];
    uint8_t* cr = f->data[2] + static_cast<ptrdiff_t>(y / 2) * f->linesize[2];
    for (int x = 0; x < f->width; x += 2) {
      const uint8_t* p[4] = {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)};
      luma0[x] = Luma(p[0][0], p[0][1], p[0][2]);
      luma0[x + 1] = Luma(p[1][0], p[1][1], p[1][2]);
      luma1[x] = Luma(p[2][0], p[2][1], p[2][2]);
      luma1[x + 1] = Luma(p[3][0], p[3][1], p[3][2]);
      const int r4 = p[0][0] + p[1][0] + p[2][0] + p[3][0];
      const int g4 = p[0][1] + p[1][1] + p[2][1] + p[3][1];
      const int b4 = p[0][2] + p[1][2] + p[2][2] + p[3][2];
      cb[x / 2] = ChromaB(r4, g4, b4);
      cr[x / 2] = ChromaR(r4, g4, b4);
    }
  }
  // The converted frame is sent `count` times with rising timestamps. Three pictures of 3 frames
  // each take pts 0 to 8, and Next ends at 9.
  for (int i = 0; i < count; ++i) {
    f->pts = s.Next++;
    if ((rc = avcodec_send_frame(s.Codec, f)) < 0) {
      error = s.Path + ": the encoder refused a frame (" + AvError(rc) + ")";
      return false;
    }
    if (!s.Drain(error)) return false;
  }
  return true;
}

bool VideoWriter::Close(std::string& error) {
  if (!state_ || state_->Done) {
    error = "no video is open";
    return false;
  }
  State& s = *state_;
  // A null frame starts the flush; EOF means flushing had already begun.
  int rc = avcodec_send_frame(s.Codec, nullptr);
  if (rc < 0 && rc != AVERROR_EOF) {
    error = s.Path + ": the encoder cannot finish (" + AvError(rc) + ")";
    return false;
  }
  // After the flush, Drain runs until EOF and writes every delayed packet.
  if (!s.Drain(error)) return false;
  // With faststart the muxer rewrites the file here with its index in front.
  if ((rc = av_write_trailer(s.Format)) < 0) {
    error = s.Path + ": cannot be finished (" + AvError(rc) + ")";
    return false;
  }
  // FileOpen is cleared even when closing fails, so the destructor does not close again.
  rc = avio_closep(&s.Format->pb);
  s.FileOpen = false;
  if (rc < 0) {
    error = s.Path + ": cannot be written (" + AvError(rc) + ")";
    return false;
  }
  // The real name appears only once the file is complete. If the rename fails, Done stays false
  // and the destructor deletes the part file.
  if (std::rename(s.Part.c_str(), s.Path.c_str()) != 0) {
    error = s.Path + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  s.Done = true;
  return true;
}

bool ReadVideoInfo(const std::string& path, VideoInfo& info, std::string& error) {
  // Cleared first, so a failure leaves default values behind.
  info = VideoInfo();
  Input input;
  int stream = -1;
  if (!OpenInput(path, input, stream, error)) return false;
  const AVStream* st = input->streams[stream];
  const AVCodecParameters* par = st->codecpar;
  info.Container = input->iformat->name;
  info.Codec = avcodec_get_name(par->codec_id);
  if (const char* profile = avcodec_profile_name(par->codec_id, par->profile)) info.Profile = profile;
  if (const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format))) info.PixelFormat = format;
  info.Width = par->width;
  info.Height = par->height;
  // A zero denominator means the rate is unknown, and the field keeps its default.
  if (st->avg_frame_rate.den) info.FramesPerSecond = av_q2d(st->avg_frame_rate);
  // The container's duration is in AV_TIME_BASE units (microseconds).
  if (input->duration > 0) info.Seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
  AVPacket* packet = av_packet_alloc();
  if (!packet) {
    error = "out of memory";
    return false;
  }
  // Frames are counted as the video stream's packets, reading the whole file; other streams'
  // packets are skipped.
  while (av_read_frame(input.get(), packet) >= 0) {
    if (packet->stream_index == stream) ++info.Frames;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  info.IndexAtFront = IsMoovFirst(path);
  return true;
}

// Decodes from the start, counting frames as the decoder returns them, until the count reaches
// `index`. Index 9 is the tenth frame. The result has the coded size, so an odd side comes back
// one larger.
bool DecodeVideoFrame(const std::string& path, int64_t index, Image& out, std::string& error) {
  Input input;
  int stream = -1;
  if (!OpenInput(path, input, stream, error)) return false;
  const AVCodecParameters* par = input->streams[stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (!decoder) {
    error = path + ": no decoder for " + avcodec_get_name(par->codec_id);
    return false;
  }
  struct Resources {
    AVCodecContext* Codec = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    ~Resources() {
      av_frame_free(&Frame);
      av_packet_free(&Packet);
      avcodec_free_context(&Codec);
    }
  } r;
  r.Codec = avcodec_alloc_context3(decoder);
  r.Packet = av_packet_alloc();
  r.Frame = av_frame_alloc();
  if (!r.Codec || !r.Packet || !r.Frame || avcodec_parameters_to_context(r.Codec, par) < 0 ||
      avcodec_open2(r.Codec, decoder, nullptr) < 0) {
    error = path + ": the decoder cannot start";
    return false;
  }
  int64_t seen = 0;
  // Takes every frame the decoder has ready. It drops each one until it reaches the frame numbered
  // `index`, which it leaves in r.Frame.
  auto take = [&]() -> int {  // 1: found, 0: more input wanted, -1: failure
    for (;;) {
      const int rc = avcodec_receive_frame(r.Codec, r.Frame);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
      if (rc < 0) {
        error = path + ": cannot be decoded (" + AvError(rc) + ")";
        return -1;
      }
      if (seen++ == index) return 1;
      av_frame_unref(r.Frame);
    }
  };
  int found = 0;
  while (!found && av_read_frame(input.get(), r.Packet) >= 0) {
    // A packet the decoder refuses is skipped without an error.
    if (r.Packet->stream_index == stream && avcodec_send_packet(r.Codec, r.Packet) >= 0) found = take();
    av_packet_unref(r.Packet);
    if (found < 0) return false;
  }
  // A null packet flushes the decoder, which returns frames it was still holding after the last
  // packet.
  if (!found) {
    avcodec_send_packet(r.Codec, nullptr);
    found = take();
    if (found < 0) return false;
  }
  if (!found) {
    // Here `seen` is every frame decoded, so asking for frame 9 of a 9-frame file says "has 9
    // frames".
    error = path + ": has " + std::to_string(seen) + " frames, none numbered " + std::to_string(index);
    return false;
  }
  const AVFrame* f = r.Frame;
  if (f->width < 1 || f->height < 1 || f->width > kMaxVideoSide || f->height > kMaxVideoSide) {
    error = path + ": frames of " + std::to_string(f->width) + " x " + std::to_string(f->height) +
            " pixels, more than this tool reads";
    return false;
  }
  // Only the 4:2:0 planar layout that the writer produces is converted.
  if (f->format != AV_PIX_FMT_YUV420P) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format));
    error = path + ": frames in " + (name ? name : "an unknown format") + ", not yuv420p";
    return false;
  }
  out.Resize(f->width, f->height);
  for (int y = 0; y < f->height; ++y) {
    for (int x = 0; x < f->width; ++x) {
      // The inverse of the limited-range BT.709 mapping, with 255/219 = 1.16438 for luma. Each 2 x
      // 2 block shares one chroma sample through x/2 and y/2.
      const double yy = 1.16438 * (f->data[0][static_cast<ptrdiff_t>(y) * f->linesize[0] + x] - 16);
      const double u = f->data[1][static_cast<ptrdiff_t>(y / 2) * f->linesize[1] + x / 2] - 128;
      const double v = f->data[2][static_cast<ptrdiff_t>(y / 2) * f->linesize[2] + x / 2] - 128;
      // Adding 0.5 before the truncating cast rounds to nearest; the clamp keeps the result within
      // 0 to 255.
      auto byte = [](double c) { return static_cast<uint32_t>(std::clamp(c + 0.5, 0.0, 255.0)); };
      // Packs red in the low byte, then green and blue, with an opaque alpha, which is the byte
      // order Channel in the tests reads.
      out.SetPixel(x, y, byte(yy + 1.79274 * v) | byte(yy - 0.21325 * u - 0.53291 * v) << 8 |
                             byte(yy + 2.11240 * u) << 16 | 0xFF000000u);
    }
  }
  return true;
}

}  // namespace render
