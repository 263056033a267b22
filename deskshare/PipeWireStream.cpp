// The screen-cast stream through libpipewire on its own thread loop: a
// video input on the portal's remote, raw 4-byte pixels in memory we can
// map (no DMA-BUF is offered, so the compositor hands shared memory), each
// buffer checked against its chunk before it is handed on.
#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "FrameStream.h"

namespace deskshare {

namespace {

std::once_flag g_init;

class PipeWireStream final : public FrameStream {
 public:
  explicit PipeWireStream(FrameReceiver* rx) : m_rx(rx) {}
  ~PipeWireStream() override {
    if (m_loop) pw_thread_loop_stop(m_loop);
    if (m_stream) pw_stream_destroy(m_stream);
    if (m_core) pw_core_disconnect(m_core);
    if (m_context) pw_context_destroy(m_context);
    if (m_loop) pw_thread_loop_destroy(m_loop);
  }

  bool Open(int fd, uint32_t node, std::string* error) {
    std::call_once(g_init, [] { pw_init(nullptr, nullptr); });
    m_loop = pw_thread_loop_new("velmora-cast", nullptr);
    if (!m_loop) return Fail(fd, error, "no thread loop");
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    if (!m_context) return Fail(fd, error, "no context");
    if (pw_thread_loop_start(m_loop) < 0) return Fail(fd, error, "the loop does not start");
    pw_thread_loop_lock(m_loop);
    m_core = pw_context_connect_fd(m_context, fd, nullptr, 0);  // takes fd
    bool ok = false;
    if (m_core) {
      static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = [](void* self, uint32_t id, int, int, const char*) {
          if (id == PW_ID_CORE) static_cast<PipeWireStream*>(self)->End();
        };
        return e;
      }();
      pw_core_add_listener(m_core, &m_coreHook, &coreEvents, this);
      m_stream = pw_stream_new(m_core, "Velmora screen",
                               pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    }
    if (m_stream) {
      static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char*) {
          if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
            static_cast<PipeWireStream*>(self)->End();
        };
        e.param_changed = [](void* self, uint32_t id, const spa_pod* param) {
          static_cast<PipeWireStream*>(self)->ParamChanged(id, param);
        };
        e.process = [](void* self) { static_cast<PipeWireStream*>(self)->Process(); };
        return e;
      }();
      pw_stream_add_listener(m_stream, &m_streamHook, &events, this);
      uint8_t buf[1024];
      spa_pod_builder b = SPA_POD_BUILDER_INIT(buf, sizeof buf);
      spa_rectangle size = SPA_RECTANGLE(1920, 1080), least = SPA_RECTANGLE(1, 1), most = SPA_RECTANGLE(8192, 8192);
      spa_fraction rate = SPA_FRACTION(10, 1), slow = SPA_FRACTION(0, 1), fast = SPA_FRACTION(60, 1);
      const spa_pod* params[1];
      params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
          SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
          SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                 SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
          SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &least, &most), SPA_FORMAT_VIDEO_framerate,
          SPA_POD_CHOICE_RANGE_Fraction(&rate, &slow, &fast)));
      ok = pw_stream_connect(m_stream, PW_DIRECTION_INPUT, node,
                             pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1) == 0;
    }
    pw_thread_loop_unlock(m_loop);
    if (!ok && error) *error = m_core ? "the stream does not connect" : "the PipeWire remote does not answer";
    return ok;
  }

 private:
  bool Fail(int fd, std::string* error, const char* text) {
    if (fd >= 0) close(fd);
    if (error) *error = text;
    return false;
  }

  void End() {
    if (!m_ended.exchange(true)) m_rx->OnEnd();
  }

  void ParamChanged(uint32_t id, const spa_pod* param) {
    if (id != SPA_PARAM_Format || !param) return;
    uint32_t type = 0, sub = 0;
    spa_video_info_raw raw{};
    if (spa_format_parse(param, &type, &sub) < 0 || type != SPA_MEDIA_TYPE_video || sub != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(param, &raw) < 0) {
      m_width = m_height = 0;
      return;
    }
    m_width = int(raw.size.width);
    m_height = int(raw.size.height);
    m_order = raw.format == SPA_VIDEO_FORMAT_RGBx || raw.format == SPA_VIDEO_FORMAT_RGBA ? PixelOrder::kRGBx
                                                                                         : PixelOrder::kBGRx;
    // Buffers we can read directly: plain memory or a mappable descriptor.
    uint8_t buf[256];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buf, sizeof buf);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
                                   SPA_POD_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    pw_stream_update_params(m_stream, params, 1);
  }

  void Process() {
    // The newest buffer only; older ones go straight back.
    pw_buffer* newest = nullptr;
    while (pw_buffer* b = pw_stream_dequeue_buffer(m_stream)) {
      if (newest) pw_stream_queue_buffer(m_stream, newest);
      newest = b;
    }
    if (!newest) return;
    const spa_buffer* sb = newest->buffer;
    if (sb && sb->n_datas > 0 && sb->datas[0].data && sb->datas[0].chunk && m_width > 0 && m_height > 0) {
      const spa_data& d = sb->datas[0];
      const spa_chunk& c = *d.chunk;
      if (!(c.flags & SPA_CHUNK_FLAG_CORRUPTED) && c.offset <= d.maxsize && c.size <= d.maxsize - c.offset) {
        StreamFrame f;
        f.data = static_cast<const uint8_t*>(d.data) + c.offset;
        f.size = c.size;
        f.width = m_width;
        f.height = m_height;
        f.stride = c.stride > 0 ? c.stride : m_width * 4;
        f.order = m_order;
        m_rx->OnFrame(f);  // the receiver checks the sizes against f.size
      }
    }
    pw_stream_queue_buffer(m_stream, newest);
  }

  FrameReceiver* m_rx;
  pw_thread_loop* m_loop = nullptr;
  pw_context* m_context = nullptr;
  pw_core* m_core = nullptr;
  pw_stream* m_stream = nullptr;
  spa_hook m_coreHook{}, m_streamHook{};
  int m_width = 0, m_height = 0;
  PixelOrder m_order = PixelOrder::kBGRx;
  std::atomic<bool> m_ended{false};
};

}  // namespace

std::unique_ptr<FrameStream> OpenPipeWireStream(int fd, uint32_t node, FrameReceiver* rx, std::string* error) {
  auto s = std::make_unique<PipeWireStream>(rx);
  if (!s->Open(fd, node, error)) return nullptr;
  return s;
}

}  // namespace deskshare
