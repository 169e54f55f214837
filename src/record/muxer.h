#pragma once
// What the GIF and video encoders share: the kinds of file the recorder
// writes, the ffmpeg muxer that writes one through an atomic temporary file,
// and opening an encoder with the settings of a kind.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

#include "display/types.h"
#include "picture/atomic_file.h"

namespace ag {

struct FileKind {
  const char* extension;
  const char* muxer;
  const char* encoder;
};

// The kind of file for a path's extension (any case), or null.
const FileKind* file_kind_of(const std::string& path);
bool is_gif(const FileKind& k);
// ffmpeg's text for an error code.
std::string av_message(int code);

// Creates the temporary file of a recording, readable as any other file
// (not only by its owner); false with `error` set. A pipe or a device
// written in place keeps its mode.
bool open_recording_file(AtomicFile& file, const std::string& path, std::string& error);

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
// encoder's own thread count. `out` may hold a context allocated for
// `codec` and not yet opened, which is then used.
bool open_encoder(const FileKind& kind, const AVCodec* codec, int w, int h, int threads, bool global_header,
                  EncoderContext& out, std::string& error);

}  // namespace ag
