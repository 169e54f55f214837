#pragma once
// The video encoders' use of ffmpeg: the muxer that writes a file through
// an atomic temporary file, and opening an encoder with the settings of a
// kind.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

#include "display/types.h"
#include "picture/atomic_file.h"
#include "record/file_kind.h"

namespace ag {

// ffmpeg's text for an error code.
std::string av_message(int code);

// ---- The file: a muxer writing through the temporary file ----

class Muxer {
 public:
  Muxer(std::string path, const FileKind& kind) : path_(std::move(path)), kind_(kind) {}
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;
  ~Muxer();

  // Creates the temporary file and the muxer for a stream coded as `codec`
  // says, and writes the header.
  bool open(const AVCodecContext* codec, std::string& error);
  // Writes one packet, timed in `time_base`.
  void write(AVPacket* packet, AVRational time_base);
  void set_option(const char* name, int64_t value);
  void finish();
  // Bytes handed to the file so far.
  u64 bytes() const { return bytes_; }

  // Throws HostFailure naming the file, `what`, and the cause.
  [[noreturn]] void fail(const std::string& what, int code) const;

 private:
  static int write_io(void* opaque, uint8_t* buf, int size);
  static int64_t seek_io(void* opaque, int64_t offset, int whence);

  std::string path_;
  const FileKind& kind_;
  AtomicFile file_;
  int io_errno_ = 0;
  bool in_place_ = false;  // written front to back, never sought in
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVStream* stream_ = nullptr;
  u64 bytes_ = 0;
};

// ---- Encoders ----

struct EncoderContext {
  AVCodecContext* context = nullptr;
  EncoderContext() = default;
  EncoderContext(const EncoderContext&) = delete;
  EncoderContext& operator=(const EncoderContext&) = delete;
  ~EncoderContext() { avcodec_free_context(&context); }
};

// Opens the encoder of `kind` for a w x h picture; `threads` is the
// encoder's own thread count, `sliced` says they share each picture
// (H.264). `out` may hold a context allocated for
// `codec` and not yet opened, which is then used.
bool open_encoder(const FileKind& kind, const AVCodec* codec, int w, int h, int threads, bool sliced, bool global_header,
                  EncoderContext& out, std::string& error);

}  // namespace ag
