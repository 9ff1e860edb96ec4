#include "generator/packet_delivery.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "files/file_system.h"
#include "files/io_error.h"
#include "ftn/date_time.h"
#include "ftn/text_utils.h"
#include "generator/address_list.h"
#include "generator/message_maker.h"
#include "generator/message_preview.h"
#include "generator/message_writer.h"
#include "packet/busy_flag.h"
#include "packet/existing_packet.h"
#include "packet/outbound.h"
#include "packet/packet_area.h"
#include "packet/packet_file.h"
#include "packet/packet_header.h"

namespace pellmor {

namespace {

// How long a round of busy destinations waits before they are tried again.
constexpr std::chrono::milliseconds kBusyRetryPause{500};

PacketHeader header_to(const Settings& settings, const NetAddress& to, const Clock& clock) {
  const LocalTime now = clock.now();
  PacketHeader header;
  header.orig = settings.from_address;
  header.dest = to;
  header.year = now.year;
  header.month = now.month;
  header.day = now.day;
  header.hour = now.hour;
  header.minute = now.minute;
  header.second = now.second;
  header.password = settings.packet_password;
  return header;
}

// The flavour of the outbound's packets: of -CR, -DI and -HO the first in this order.
Flavour flavour_of(const Settings& settings) {
  if (settings.crash) return Flavour::crash;
  if (settings.direct) return Flavour::direct;
  if (settings.hold) return Flavour::hold;
  return Flavour::normal;
}

std::uint64_t address_key(const NetAddress& a) {
  return (std::uint64_t{a.zone} << 48) | (std::uint64_t{a.net} << 32) |
         (std::uint64_t{a.node} << 16) | a.point;
}

std::string plural(std::size_t count, std::string_view one, std::string_view many) {
  return grouped_number(count) + " " + std::string(count == 1 ? one : many);
}

// The list numbers from `first` to before `last`, walked without a vector of them (clang's
// checks of the standard library's iota view fail with some releases of libstdc++).
struct NumberRange {
  struct Iterator {
    std::size_t at;
    std::size_t operator*() const { return at; }
    Iterator& operator++() {
      ++at;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at != other.at; }
  };
  std::size_t first;
  std::size_t last;
  Iterator begin() const { return {first}; }
  Iterator end() const { return {last}; }
  std::size_t size() const { return last - first; }
};

// A packet's addressee and the recipients (list indexes, in list order) it carries.
struct Destination {
  NetAddress to;
  std::vector<std::size_t> recipients;
};

class Delivery {
 public:
  explicit Delivery(const PacketDelivery& run)
      : run_(run),
        settings_(run.settings),
        maker_(run.settings, run.fs, run.clock, run.console, run.mail, run.problems, run.extras),
        area_([this](const PackedMessage& message, const NetAddress&) {
          return file_ ? file_->add(message) : io_code::invalid_handle;
        }),
        writer_(area_) {}

  StepResult run() {
    if (settings_.dry_run) {
      StepResult result = show_deliveries();
      run_.extras.report(run_.console);
      return result;
    }
    StepResult result = settings_.packets_dir.empty() ? to_outbound() : to_inbound();
    run_.extras.report(run_.console);
    run_.console.write_line(Text(counts_line()));
    if (!settings_.rest_file.empty()) {
      if (StepResult kept = write_rest(); kept.code != kStepOk && result.code == kStepOk) {
        result = std::move(kept);
      }
    }
    return result;
  }

 private:
  // PACKETS: every message in one packet, whole or not at all.
  StepResult to_inbound() {
    const NetAddress to = settings_.packet_to.value_or(settings_.from_address);
    // The recipients as a range, not a vector of their numbers: memory stays the same
    // whatever the length of the list.
    const NumberRange all{run_.first, run_.list.size()};
    PacketFile file(run_.fs, settings_.packets_dir, now_packed(run_.clock));
    StepResult result =
        write_packet(file, settings_.packets_dir, header_to(settings_, to, run_.clock), {}, all);
    std::string stored;
    if (result.code == kStepOk) {
      if (const std::uint16_t code = file.finish(stored); code != io_code::ok) {
        result = packet_failure(settings_.packets_dir, code);
      }
    }
    if (result.code != kStepOk) {
      for (const std::size_t i : all) not_written_.push_back(i);
      return result;
    }
    written_ += all.size();
    ++made_;
    run_.console.write_line(Text("Packet ") + stored + " made");
    return {};
  }

  // A dry run: the first message is made as the run would pack it, and a file made and
  // removed where the packets go; then the settings, the sender, the subject, the first
  // message and the packet every message would go into are shown. Nothing is written.
  StepResult show_deliveries() {
    const AddressLine first = entry_of(run_.first);
    const Text first_name = run_.extras.to_name(first);
    PacketArea preview([](const PackedMessage&, const NetAddress&) { return io_code::ok; });
    AreaWriter<PacketArea> writer(preview);
    if (StepResult made = maker_.make(writer, first, first_name, true); made.code != kStepOk) {
      return made;
    }
    if (StepResult tried = try_temporary_file(); tried.code != kStepOk) return tried;

    show_first_message(settings_, run_.extras, first, preview_lines(preview.message().text),
                       run_.console);
    if (!settings_.packets_dir.empty()) {
      for (std::size_t i = run_.first; i < run_.list.size(); ++i) {
        would_add("a new packet in " + settings_.packets_dir, i);
      }
      return {};
    }
    const Outbound outbound(settings_.outbound_dir, settings_.from_address.zone);
    const Flavour flavour = flavour_of(settings_);
    for (const Destination& d : destinations()) {
      for (const std::size_t i : d.recipients) would_add(outbound.packet_name(d.to, flavour), i);
    }
    return {};
  }

  // Whether a packet can be begun where the run puts them: its temporary file is made and
  // removed, failing as the run's first packet would. An outbound that is not there yet is
  // made by the run, in the directory above it, so that one is tried instead.
  StepResult try_temporary_file() {
    std::string dir = settings_.packets_dir;
    std::string named = settings_.packets_dir;
    if (dir.empty()) {
      named = settings_.outbound_dir;
      dir = strip_trailing(Text(named), kPathSeparator).str();
      FileStat stat;
      const std::uint16_t code = run_.fs.stat(dir, stat);
      if (code == io_code::file_not_found || code == io_code::path_not_found) {
        dir = dir.substr(0, dir.rfind(kPathSeparator) + 1);
      } else {
        dir += kPathSeparator;
      }
    }
    PacketFile probe(run_.fs, dir, 0);
    // The file goes with the probe.
    if (const std::uint16_t code = probe.begin(PacketHeader{}); code != io_code::ok) {
      return packet_failure(named, code);
    }
    return {};
  }

  // The packets of an OUTBOUND run: one for the node the messages are routed via, or one
  // per destination, each with its recipients in list order.
  std::vector<Destination> destinations() const {
    std::vector<Destination> destinations;
    if (settings_.route_via) {
      destinations.push_back(Destination{*settings_.route_via, {}});
      for (std::size_t i = run_.first; i < run_.list.size(); ++i) {
        destinations.front().recipients.push_back(i);
      }
    } else {
      std::unordered_map<std::uint64_t, std::size_t> index;
      for (std::size_t i = run_.first; i < run_.list.size(); ++i) {
        const NetAddress to = address_of(i);
        const auto [at, added] = index.try_emplace(address_key(to), destinations.size());
        if (added) destinations.push_back(Destination{to, {}});
        destinations[at->second].recipients.push_back(i);
      }
    }
    return destinations;
  }

  // OUTBOUND: each destination's packet written under its busy flag.
  StepResult to_outbound() {
    const Outbound outbound(settings_.outbound_dir, settings_.from_address.zone);
    const std::vector<Destination> destinations = this->destinations();
    const Flavour flavour = flavour_of(settings_);

    // Busy destinations are tried again in rounds until BSYWAIT has passed.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(settings_.busy_wait);
    std::vector<std::size_t> queue(destinations.size());
    for (std::size_t d = 0; d < queue.size(); ++d) queue[d] = d;
    while (!queue.empty()) {
      std::vector<std::size_t> busy;
      for (std::size_t q = 0; q < queue.size(); ++q) {
        const Destination& d = destinations[queue[q]];
        bool was_busy = false;
        StepResult result = deliver_to(outbound, flavour, d, was_busy);
        if (result.code != kStepOk) {
          // Nothing after this destination is written: its and every later one's recipients
          // are left for another run.
          for (std::size_t r = q; r < queue.size(); ++r) leave(destinations[queue[r]]);
          for (const std::size_t b : busy) leave(destinations[b]);
          return result;
        }
        if (was_busy) busy.push_back(queue[q]);
      }
      queue = std::move(busy);
      if (queue.empty()) break;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        for (const std::size_t b : queue) {
          run_.console.write_error_line(outbound.busy_flag_name(destinations[b].to) + ": busy; " +
                                        address_text(destinations[b].to).str() + " skipped");
          skip(destinations[b]);
        }
        break;
      }
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(kBusyRetryPause, deadline - now));
    }
    return skipped_ != 0 ? StepResult{generate_result::destinations_skipped} : StepResult{};
  }

  // Writes the messages of `d` under its busy flag; `busy` when another program holds it.
  StepResult deliver_to(const Outbound& outbound, Flavour flavour, const Destination& d,
                        bool& busy) {
    const std::string dir = outbound.directory_of(d.to);
    BusyFlag flag(run_.fs, outbound.busy_flag_name(d.to));
    std::uint16_t code = 0;
    BusyFlag::Outcome taken = flag.take(code);
    if (taken == BusyFlag::Outcome::failed && run_.fs.last_failure_errno() == ENOENT) {
      // The directories of another zone and of a point's node are made when first needed:
      // found missing here, not looked for before every destination.
      make_directory(outbound.zone_directory(d.to.zone));
      if (d.to.point != 0) make_directory(dir.substr(0, dir.size() - 1));
      taken = flag.take(code);
    }
    if (taken == BusyFlag::Outcome::busy && flag.stale(std::time(nullptr))) {
      // A flag left by a program that died holding it.
      if (flag.remove_stale() == io_code::ok) {
        run_.console.write_line(Text("Removed stale busy flag ") + flag.name());
      }
      taken = flag.take(code);
    }
    if (taken == BusyFlag::Outcome::busy) {
      busy = true;
      return {};
    }
    if (taken == BusyFlag::Outcome::failed) return packet_failure(flag.name(), code);

    const std::string name = outbound.packet_name(d.to, flavour);
    const ExistingPacket existing = read_existing_packet(run_.fs, name);
    if (existing.state == ExistingPacket::State::damaged ||
        existing.state == ExistingPacket::State::unreadable) {
      const std::string why = existing.state == ExistingPacket::State::damaged
                                  ? "not a sound packet (offset " +
                                        std::to_string(existing.damage_offset) + ": " +
                                        existing.damage + ")"
                                  : cause_of(run_.fs, existing.code);
      run_.console.write_error_line(name + ": " + why + "; " + address_text(d.to).str() +
                                    " skipped");
      skip(d);
      return {};
    }
    const bool extending = existing.state == ExistingPacket::State::sound;
    PacketFile file(run_.fs, dir, 0);
    StepResult result = write_packet(file, name, header_to(settings_, d.to, run_.clock),
                                     extending ? existing.kept : std::string(), d.recipients);
    if (result.code != kStepOk) return result;
    // The old packet is replaced whole by the new one while the flag is held.
    if (const std::uint16_t failed = file.finish_as(name, extending); failed != io_code::ok) {
      return packet_failure(name, failed);
    }
    written_ += d.recipients.size();
    ++(extending ? extended_ : made_);
    return {};
  }

  void make_directory(const std::string& dir) {
    // One that is there already is what is wanted; any other failure shows when the flag
    // or the packet is made in it.
    run_.fs.mkdir(dir);
  }

  // Begins `file` (after `kept` when it goes on from an existing packet) and adds the
  // messages of `recipients`. A failure discards the file.
  // `where` names the packet in error lines.
  template <typename Indexes>
  StepResult write_packet(PacketFile& file, const std::string& where, const PacketHeader& header,
                          const std::string& kept, const Indexes& recipients) {
    const std::uint16_t begun = kept.empty() ? file.begin(header) : file.begin_after(kept);
    if (begun != io_code::ok) return packet_failure(where, begun);
    file_ = &file;
    for (const std::size_t i : recipients) {
      const AddressLine entry = read_address_line(run_.list.line(i), settings_.from_address);
      run_.console.write_line(Text("Generate message to ") + entry.name + " at address " +
                              entry.address_text);
      const Text to_name = run_.extras.to_name(entry);
      StepResult made = maker_.make(writer_, entry, to_name, first_message_);
      first_message_ = false;
      if (made.code != kStepOk) {
        file_ = nullptr;
        file.discard();
        return made;
      }
      if (const std::uint16_t code = writer_.commit_message(); code != io_code::ok) {
        file_ = nullptr;
        return packet_failure(where, code);
      }
    }
    file_ = nullptr;
    return {};
  }

  StepResult packet_failure(const std::string& where, std::uint16_t code) {
    return StepResult{generate_result::cannot_write_packet, where + ": " + cause_of(run_.fs, code)};
  }

  AddressLine entry_of(std::size_t i) const {
    return read_address_line(run_.list.line(i), settings_.from_address);
  }
  NetAddress address_of(std::size_t i) const { return entry_of(i).to_address; }

  void would_add(const std::string& packet, std::size_t i) {
    const AddressLine entry = entry_of(i);
    // For what the conversion loses; the first message's was counted when it was made.
    if (i != run_.first) run_.extras.to_name(entry);
    run_.console.write_line(Text("Would add to ") + packet + ": " + entry.name + " at " +
                            address_text(entry.to_address));
  }

  // A destination that is busy or whose packet is damaged: reported, and left for later.
  void skip(const Destination& d) {
    ++skipped_;
    leave(d);
  }

  void leave(const Destination& d) {
    not_written_.insert(not_written_.end(), d.recipients.begin(), d.recipients.end());
  }

  std::string counts_line() const {
    return "Written: " + plural(written_, "message", "messages") +
           "; packets made: " + grouped_number(made_) + ", extended: " + grouped_number(extended_) +
           "; destinations skipped: " + grouped_number(skipped_) +
           "; recipients not written: " + grouped_number(not_written_.size());
  }

  // The list lines of every recipient not written, in list order, for a later run.
  StepResult write_rest() {
    std::vector<std::size_t> rest = not_written_;
    std::sort(rest.begin(), rest.end());
    std::string bytes;
    for (const std::size_t i : rest) {
      bytes += run_.list.line(i);
      bytes += '\n';
    }
    FileHandle file;
    std::uint16_t code = run_.fs.create(settings_.rest_file, false, file);
    std::size_t at = 0;
    while (code == io_code::ok && at < bytes.size()) {
      const auto count =
          static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size() - at, 65535));
      std::uint16_t done = 0;
      code = run_.fs.write(file, bytes.data() + at, count, done);
      if (code == io_code::ok && done < count) code = io_code::disk_full;
      at += count;
    }
    if (file.is_open()) {
      if (const std::uint16_t closed = run_.fs.close(file); code == io_code::ok) code = closed;
    }
    if (code != io_code::ok) {
      return StepResult{generate_result::cannot_write_rest,
                        settings_.rest_file + ": " + cause_of(run_.fs, code)};
    }
    if (!rest.empty()) {
      run_.console.write_line(Text("Recipients not written are in ") + settings_.rest_file);
    }
    return {};
  }

  const PacketDelivery& run_;
  const Settings& settings_;
  MessageMaker maker_;
  PacketFile* file_ = nullptr;  // the packet the messages go into now
  PacketArea area_;
  AreaWriter<PacketArea> writer_;
  bool first_message_ = true;
  std::size_t written_ = 0, made_ = 0, extended_ = 0, skipped_ = 0;
  std::vector<std::size_t> not_written_;
};

}  // namespace

StepResult deliver_packets(const PacketDelivery& run) { return Delivery(run).run(); }

}  // namespace pellmor
