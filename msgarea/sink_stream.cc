#include "msgarea/sink_stream.h"

#include <streambuf>
#include <utility>

#include "files/io_error_message.h"

namespace pellmor {

namespace {
// Large enough that a listing of many messages costs few system calls.
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

class SinkStream::Buffer final : public std::streambuf {
 public:
  Buffer(ByteSink& sink, std::function<std::string()> cause)
      : sink_(sink), cause_(std::move(cause)), bytes_(kBufferSize) {
    setp(bytes_.data(), bytes_.data() + bytes_.size());
  }

  const std::optional<std::string>& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  // Writes what the buffer holds. After a failure nothing more is written: the output
  // would have a hole where the failed bytes belonged.
  bool drain() {
    if (failure_) return false;
    const auto count = static_cast<std::size_t>(pptr() - pbase());
    if (count > 0 && !sink_.write(pbase(), count)) {
      failure_ = cause_();
      return false;
    }
    setp(bytes_.data(), bytes_.data() + bytes_.size());
    return true;
  }

  ByteSink& sink_;
  std::function<std::string()> cause_;
  std::vector<char> bytes_;
  std::optional<std::string> failure_;
};

SinkStream::SinkStream(ByteSink& sink, std::function<std::string()> cause)
    : std::ostream(nullptr), buffer_(std::make_unique<Buffer>(sink, std::move(cause))) {
  rdbuf(buffer_.get());
}

SinkStream::~SinkStream() { buffer_->pubsync(); }

const std::optional<std::string>& SinkStream::failure() const { return buffer_->failure(); }

std::string write_failure_cause(const std::ostream& out) {
  if (const auto* sink_stream = dynamic_cast<const SinkStream*>(&out)) {
    if (sink_stream->failure()) return *sink_stream->failure();
  }
  return io_error_message(0);
}

}  // namespace pellmor
