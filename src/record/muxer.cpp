#include "record/muxer.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "driver/host.h"
#include "picture/message.h"
#include "record/memory.h"
#include "record/video.h"

namespace ag {

std::string av_message(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// ---- The file: a muxer writing through the temporary file ----

Muxer::~Muxer() {
  avformat_free_context(format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  // An unfinished file is removed by file_.
}

void Muxer::set_option(const char* name, int64_t value) { av_opt_set_int(format_->priv_data, name, value, 0); }

void Muxer::fail(const std::string& what, int code) const {
  if (!io_errno_ && code == AVERROR(ENOMEM)) throw HostFailure{out_of_memory(path_)};
  std::string why = io_errno_ ? std::strerror(io_errno_) : av_message(code);
  throw HostFailure{"cannot record to '" + path_ + "': " + what + ": " + why};
}

int Muxer::write_io(void* opaque, uint8_t* buf, int size) {
  auto* self = static_cast<Muxer*>(opaque);
  if (std::fwrite(buf, 1, static_cast<std::size_t>(size), self->file_.stream()) != static_cast<std::size_t>(size)) {
    self->io_errno_ = errno ? errno : EIO;
    return AVERROR(self->io_errno_);
  }
  // The file's size, not the bytes written: the mp4 muxer goes back to
  // rewrite its index. A pipe has no position: there every byte is new.
  if (self->in_place_)
    self->bytes_ += static_cast<u64>(size);
  else if (const off_t end = ftello(self->file_.stream()); end > 0)
    self->bytes_ = std::max(self->bytes_, static_cast<u64>(end));
  return size;
}

int64_t Muxer::seek_io(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<Muxer*>(opaque);
  std::FILE* f = self->file_.stream();
  if (whence == AVSEEK_SIZE) {
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  if (fseeko(f, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return ftello(f);
}

bool Muxer::open(const AVCodecContext* codec, std::string& error) {
  auto failed = [&](const std::string& what, int code) {
    if (code == AVERROR(ENOMEM) && !io_errno_)
      error = out_of_memory(path_);
    else
      error = "cannot record to '" + path_ + "': " + what + (code ? ": " + av_message(code) : std::string());
    return false;
  };
  // A pipe or a device is written front to back: Matroska and WebM do
  // without going back (no index, no duration in the header), but an MP4
  // goes back to its header and reads the file by name for faststart. Asked
  // before opening, which for a FIFO would wait for its reader first.
  if (written_in_place(path_) && std::string_view(kind_.muxer) == "mp4") {
    error = "cannot record to " + in_quotes(path_) +
            ": an MP4 needs a file it can seek in; use .mkv or .webm to write to a pipe or device";
    return false;
  }
  if (!open_recording_file(file_, path_, error)) return false;
  in_place_ = file_.in_place();
  // ffmpeg buffers itself, and the mp4 muxer reads the file back by name
  // to move its index to the front: nothing may wait in a stdio buffer.
  std::setvbuf(file_.stream(), nullptr, _IONBF, 0);

  int r = avformat_alloc_output_context2(&format_, nullptr, kind_.muxer, nullptr);
  if (r < 0 || !format_) return failed("no " + std::string(kind_.muxer) + " muxer", r);
  constexpr int kIoBuffer = 1 << 20;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  if (!buffer) return failed("", AVERROR(ENOMEM));
  io_ = avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, &write_io, in_place_ ? nullptr : &seek_io);
  if (!io_) {
    av_free(buffer);
    return failed("", AVERROR(ENOMEM));
  }
  if (in_place_) io_->seekable = 0;
  format_->pb = io_;
  // Bit-exact: no random segment and track UIDs (Matroska, WebM) and no
  // library version in the file, so that the same show gives the same bytes.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  av_freep(&format_->url);
  format_->url = av_strdup(file_.temp_path().c_str());
  stream_ = avformat_new_stream(format_, nullptr);
  if (!stream_ || !format_->url) return failed("", AVERROR(ENOMEM));
  r = avcodec_parameters_from_context(stream_->codecpar, codec);
  if (r < 0) return failed("cannot set up the stream", r);
  stream_->time_base = codec->time_base;
  if (codec->framerate.num > 0) stream_->avg_frame_rate = stream_->r_frame_rate = codec->framerate;

  AVDictionary* options = nullptr;
  if (std::string_view(kind_.muxer) == "mp4") av_dict_set(&options, "movflags", "+faststart", 0);
  r = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (r < 0) return failed("cannot write the header", r);
  return true;
}

void Muxer::write(AVPacket* packet, AVRational time_base) {
  av_packet_rescale_ts(packet, time_base, stream_->time_base);
  packet->stream_index = stream_->index;
  const int r = av_interleaved_write_frame(format_, packet);
  if (r < 0) fail("write failed", r);
}

void Muxer::finish() {
  int r = av_write_trailer(format_);
  if (r < 0) fail("cannot complete the file", r);
  avio_flush(io_);
  if (io_->error < 0) fail("write failed", io_->error);
  std::string error;
  if (!file_.commit(error)) throw HostFailure{error};
}

// ---- Encoders ----

// Opens the encoder of `kind` for a w x h picture; `threads` is the
// encoder's own thread count.
bool open_encoder(const FileKind& kind, const AVCodec* codec, int w, int h, int threads, bool sliced, bool global_header,
                  EncoderContext& out, std::string& error) {
  if (!out.context) out.context = avcodec_alloc_context3(codec);
  AVCodecContext* c = out.context;
  if (!c) {
    error = "out of memory";
    return false;
  }
  c->width = w;
  c->height = h;
  c->sample_aspect_ratio = {1, 1};
  c->thread_count = threads;
  if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = {VideoEncoder::kRateDen, VideoEncoder::kRateNum};
  c->framerate = {VideoEncoder::kRateNum, VideoEncoder::kRateDen};
  c->color_range = AVCOL_RANGE_MPEG;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  if (std::string_view(kind.encoder) == "libx264") {
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "crf", "18", 0);
    // Segments are coded apart and joined: same headers whatever the
    // content, and no frame reordering across a joint. The cheapest motion
    // search costs the show's flat, blocky pictures a few percent in size
    // and saves a fifth of the time. Whole-pixel motion alone (subme=0)
    // spares the three half-pixel planes of every picture an encoder
    // holds, 30 % of its memory (at 2880 x 2160 two encoders peak at 500
    // instead of 710 MB), and some time; the show's pictures move by whole
    // pixels, and the files stay within 0.1 % of the size. A look-ahead of
    // two pictures instead of veryfast's ten keeps an encoder's memory
    // small; on these pictures it even gives smaller files (the macroblock
    // tree needs little foresight where most of the picture stands
    // still), and with no pictures held for the look-ahead's thread
    // (sync-lookahead=0) the frame threads give the same bytes with less.
    // Sliced threads (large pictures) hold one picture in coding for all
    // of them.
    av_dict_set(&options, "x264-params",
                sliced ? "stitchable=1:bframes=0:me=dia:subme=0:rc-lookahead=2:sync-lookahead=0:sliced-threads=1"
                       : "stitchable=1:bframes=0:me=dia:subme=0:rc-lookahead=2:sync-lookahead=0",
                0);
  } else if (std::string_view(kind.encoder) == "libvpx-vp9") {
    c->bit_rate = 0;
    av_dict_set(&options, "deadline", "realtime", 0);
    // The fastest real-time speed, 9, which this ffmpeg takes only
    // under the option's older name: a seventh less time than 8 for files
    // 7 % larger, 0.2 dB short of 8's PSNR on the show.
    av_dict_set(&options, "speed", "9", 0);
    av_dict_set(&options, "crf", "30", 0);
    av_dict_set(&options, "lag-in-frames", "0", 0);
    // Any threshold turns on the encoder's breakout, which codes a block
    // as unchanged where what changed is below what the quantizer keeps (a
    // threshold this low leaves that bound to the quantizer): on the show a
    // sixth less time, files 0.4 % smaller, and out of 16.6 million 8 x 8
    // blocks 95 further than 4 steps from the picture where they were not
    // before, and 39 the other way.
    av_dict_set(&options, "static-thresh", "1", 0);
    // Threads share the rows of a picture, not only its tile columns.
    if (threads > 1) av_dict_set(&options, "row-mt", "1", 0);
  }
  const int r = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  if (r < 0) {
    error = "cannot start the " + std::string(kind.encoder) + " encoder: " + av_message(r);
    return false;
  }
  return true;
}

}  // namespace ag
