// The playback as an H.264 video in an MP4 file that browsers and presentation programs play:
// 4:2:0 pictures of even size, BT.709 colours, the index (moov) at the front so that playing
// starts before the whole file is loaded. Encoded with FFmpeg's libavcodec through libx264 and
// written with libavformat (Debian's libavcodec-dev, libavformat-dev).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image.h"


namespace render {

// Video frames a second; a day shown for N frames stays N / 25 seconds.
constexpr int kVideoFramesPerSecond = 25;
// Largest side of a video, as of a picture.
constexpr int kMaxVideoSide = 8192;
// Frames a shown day may stay at most (a minute of one picture).
constexpr int kMaxFramesPerDay = 1500;

class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();  // an unfinished file is removed
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts the file (written beside the path as PATH.part, renamed when closed). An odd width
  // or height is padded to the next even number with the picture's last column or row.
  bool Open(const std::string& path, int width, int height, int framesPerSecond, std::string& error);
  // The picture for `count` frames in a row. Pictures of another size are fitted into the first
  // one's (cropped or padded with white).
  bool Add(const Image& picture, int count, std::string& error);
  // Ends the stream, puts the index at the front and gives the file its name.
  bool Close(std::string& error);

  int64_t FramesWritten() const;
  int Width() const;   // the encoded size (even)
  int Height() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What a video file holds, read back with libavformat's own demuxer.
struct VideoInfo {
  std::string Container;    // "mov,mp4,m4a,3gp,3g2,mj2" for MP4
  std::string Codec;        // "h264"
  std::string Profile;      // "High", "Main", ...
  std::string PixelFormat;  // "yuv420p"
  int Width = 0, Height = 0;
  int64_t Frames = 0;       // packets of the video stream, counted
  double FramesPerSecond = 0;
  double Seconds = 0;
  bool IndexAtFront = false;  // the moov box comes before the media data
};
bool ReadVideoInfo(const std::string& path, VideoInfo& info, std::string& error);

// Decodes frame `index` (from 0) into RGBA with the same colour matrix the writer used.
bool DecodeVideoFrame(const std::string& path, int64_t index, Image& out, std::string& error);

// One pixel in BT.709 limited range as the writer stores it (Y 16..235, Cb and Cr 16..240).
void RgbToYuv709(uint8_t r, uint8_t g, uint8_t b, uint8_t& y, uint8_t& cb, uint8_t& cr);

}  // namespace render
