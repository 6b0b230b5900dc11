#include "read/PstReader.h"

#include <libbfio.h>
#include <libpff.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "read/Documents.h"
#include "read/MapiText.h"

namespace tessarine {

namespace {

constexpr uint16_t kIpmSubtreeEntryId = 0x35E0;
// Folders nest as deep as the file says; a walk deeper than this is a hostile file's loop.
constexpr size_t kMaxFolderDepth = 256;

// libpff tells of a failure through an error object that the caller frees; none of its text
// reaches the user: a file the library refuses ends only that file, as other damaged files do.
class Error {
 public:
  Error() = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() { Clear(); }
  libpff_error_t** operator&() {
    Clear();
    return &error_;
  }
  void Clear() {
    if (error_) libpff_error_free(&error_);
  }

 private:
  libpff_error_t* error_ = nullptr;
};

struct ItemFree {
  void operator()(libpff_item_t* item) const { libpff_item_free(&item, nullptr); }
};
using Item = std::unique_ptr<libpff_item_t, ItemFree>;

struct RecordSetFree {
  void operator()(libpff_record_set_t* set) const { libpff_record_set_free(&set, nullptr); }
};
using RecordSet = std::unique_ptr<libpff_record_set_t, RecordSetFree>;

struct EntryFree {
  void operator()(libpff_record_entry_t* entry) const { libpff_record_entry_free(&entry, nullptr); }
};
using Entry = std::unique_ptr<libpff_record_entry_t, EntryFree>;

uint32_t Le32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The library's one-time switches: nothing printed, whatever a file holds.
void QuietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { libpff_notify_set_verbose(0); });
}

// One property of an item or a recipient, its value as the file holds it.
struct Property {
  uint16_t id = 0;
  uint16_t type = 0;  // with the multi-value flag
  Entry entry;
};

class PstWalker {
 public:
  PstWalker(libpff_file_t* file, ReaderOutput& out) : file_(file), out_(out) {}

  void Walk() {
    Error error;
    libpff_item_t* rootItem = nullptr;
    if (libpff_file_get_root_folder(file_, &rootItem, &error) != 1 || !rootItem) return;
    ipmSubtree_ = IpmSubtree();
    // Depth first, a folder's items before its sub-folders, each in the file's order: without
    // recursion, so a deep hierarchy costs no stack.
    struct Pending {
      Item folder;
      std::string path;
      size_t depth;
    };
    std::vector<Pending> pending;
    pending.push_back({Item(rootItem), "", 0});
    while (!pending.empty()) {
      Pending folder = std::move(pending.back());
      pending.pop_back();
      if (!Messages(folder.folder.get(), folder.path)) return;
      if (folder.depth >= kMaxFolderDepth) continue;
      int count = 0;
      if (libpff_folder_get_number_of_sub_folders(folder.folder.get(), &count, &error) != 1) {
        continue;
      }
      std::vector<Pending> children;
      for (int i = 0; i < count; ++i) {
        libpff_item_t* sub = nullptr;
        if (libpff_folder_get_sub_folder(folder.folder.get(), i, &sub, &error) != 1 || !sub) {
          continue;
        }
        Item child(sub);
        std::string path = ChildPath(child.get(), folder.path);
        children.push_back({std::move(child), std::move(path), folder.depth + 1});
      }
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        pending.push_back(std::move(*it));
      }
    }
    out_.Part("");
  }

 private:
  // The identifier of the folder that Outlook shows as the top of the file: the paths start
  // below it, as the user sees them.
  std::optional<uint32_t> IpmSubtree() {
    Error error;
    libpff_item_t* storeItem = nullptr;
    if (libpff_file_get_message_store(file_, &storeItem, &error) != 1 || !storeItem) {
      return std::nullopt;
    }
    const Item store(storeItem);
    for (Property& property : Properties(store.get(), 0)) {
      if (property.id != kIpmSubtreeEntryId || property.type != mapi::kTypeBinary) continue;
      const std::string value = Value(property.entry.get(), 64);
      if (value.size() < 24) return std::nullopt;
      return Le32(value, 20);
    }
    return std::nullopt;
  }

  std::string ChildPath(libpff_item_t* folder, const std::string& parent) {
    Error error;
    uint32_t id = 0;
    if (ipmSubtree_ && libpff_item_get_identifier(folder, &id, &error) == 1 && id == *ipmSubtree_) {
      return "";
    }
    std::string name;
    size_t size = 0;
    if (libpff_folder_get_utf8_name_size(folder, &size, &error) == 1 && size > 1 &&
        size < (size_t(1) << 16)) {
      std::string utf8(size, '\0');
      if (libpff_folder_get_utf8_name(folder, reinterpret_cast<uint8_t*>(utf8.data()), size,
                                      &error) == 1) {
        name = utf8.substr(0, utf8.find('\0'));
      }
    }
    if (name.empty()) name = "#" + std::to_string(id);
    return parent.empty() ? name : parent + "/" + name;
  }

  bool Messages(libpff_item_t* folder, const std::string& path) {
    Error error;
    int count = 0;
    if (libpff_folder_get_number_of_sub_messages(folder, &count, &error) != 1) return true;
    for (int i = 0; i < count; ++i) {
      if (out_.Stopped()) return false;
      libpff_item_t* message = nullptr;
      if (libpff_folder_get_sub_message(folder, i, &message, &error) != 1 || !message) continue;
      const Item item(message);
      const std::string number = std::to_string(i + 1);
      out_.Part(path.empty() ? number : path + "/" + number);
      if (!Message(item.get(), 0)) return false;
    }
    return true;
  }

  // Reads one item: its properties, recipients, bodies and attachments. Gives false when
  // reading should end.
  bool Message(libpff_item_t* item, int nesting) {
    if (out_.Stopped()) return false;
    std::vector<Property> properties = Properties(item, 0);
    MapiText text(out_, 1252);
    for (const Property& property : properties) {
      if (property.id == mapi::kMessageCodePage && property.type == mapi::kTypeLong) {
        uint32_t codePage = 0;
        Error error;
        if (libpff_record_entry_get_data_as_32bit_integer(property.entry.get(), &codePage,
                                                          &error) == 1 &&
            codePage != 0) {
          text.SetCodePage(codePage);
        }
      }
    }
    std::vector<const Property*> bodies;
    for (const Property& property : properties) {
      if (IsBody(property.id)) {
        bodies.push_back(&property);
        continue;
      }
      if (!Read(property, text)) return false;
    }
    if (!Recipients(item, text)) return false;
    // The plain body first, the others after it, each as what it is.
    std::stable_partition(bodies.begin(), bodies.end(),
                          [](const Property* body) { return body->id == mapi::kBody; });
    for (const Property* body : bodies) {
      if (!Read(*body, text)) return false;
    }
    text.Flush();
    return Attachments(item, text, nesting);
  }

  bool Recipients(libpff_item_t* item, MapiText& text) {
    Error error;
    libpff_item_t* recipientsItem = nullptr;
    if (libpff_message_get_recipients(item, &recipientsItem, &error) != 1 || !recipientsItem) {
      return true;
    }
    const Item recipients(recipientsItem);
    int sets = 0;
    if (libpff_item_get_number_of_record_sets(recipients.get(), &sets, &error) != 1) return true;
    for (int set = 0; set < sets; ++set) {
      for (const Property& property : Properties(recipients.get(), set)) {
        if (!Read(property, text)) return false;
      }
    }
    return true;
  }

  bool Attachments(libpff_item_t* item, MapiText& text, int nesting) {
    Error error;
    int count = 0;
    if (libpff_message_get_number_of_attachments(item, &count, &error) != 1) return true;
    for (int i = 0; i < count; ++i) {
      if (out_.Stopped()) return false;
      libpff_item_t* attachmentItem = nullptr;
      if (libpff_message_get_attachment(item, i, &attachmentItem, &error) != 1 || !attachmentItem) {
        continue;
      }
      const Item attachment(attachmentItem);
      std::string longName, shortName, displayName;
      for (const Property& property : Properties(attachment.get(), 0)) {
        if (property.type == mapi::kTypeString8 || property.type == mapi::kTypeUnicode) {
          const std::string value =
              text.StringValue(property.type, Value(property.entry.get(), 1 << 16));
          if (property.id == mapi::kAttachLongFilename) longName = value;
          if (property.id == mapi::kAttachFilename) shortName = value;
          if (property.id == mapi::kDisplayName) displayName = value;
        }
        if (property.id == mapi::kAttachData) continue;
        if (!Read(property, text)) return false;
      }
      text.Flush();
      int type = 0;
      if (libpff_attachment_get_type(attachment.get(), &type, &error) != 1) continue;
      if (type == LIBPFF_ATTACHMENT_TYPE_DATA) {
        const std::optional<std::string> data = AttachmentData(attachment.get());
        if (!data) continue;
        const std::string& name = !longName.empty()    ? longName
                                  : !shortName.empty() ? shortName
                                                       : displayName;
        if (!out_.File(name, *data)) return false;
      } else if (type == LIBPFF_ATTACHMENT_TYPE_ITEM && nesting < kMaxNestingDepth) {
        libpff_item_t* embeddedItem = nullptr;
        if (libpff_attachment_get_item(attachment.get(), &embeddedItem, &error) != 1 ||
            !embeddedItem) {
          continue;
        }
        const Item embedded(embeddedItem);
        if (!Message(embedded.get(), nesting + 1)) return false;
      }
    }
    return true;
  }

  // An attachment's bytes, or nothing when they are unreadable or more than a nested file may
  // hold now.
  std::optional<std::string> AttachmentData(libpff_item_t* attachment) {
    Error error;
    size64_t size = 0;
    if (libpff_attachment_get_data_size(attachment, &size, &error) != 1) return std::nullopt;
    if (size > out_.Room()) return std::nullopt;
    std::string data(static_cast<size_t>(size), '\0');
    if (libpff_attachment_data_seek_offset(attachment, 0, SEEK_SET, &error) < 0) {
      return std::nullopt;
    }
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t read = libpff_attachment_data_read_buffer(
          attachment, reinterpret_cast<uint8_t*>(data.data() + done), data.size() - done, &error);
      if (read <= 0) break;
      done += static_cast<size_t>(read);
    }
    data.resize(done);
    return data;
  }

  // The properties of one record set of an item (the item's own: set 0; a recipient's: its
  // number), in the file's order.
  std::vector<Property> Properties(libpff_item_t* item, int set) {
    std::vector<Property> properties;
    Error error;
    libpff_record_set_t* recordSet = nullptr;
    if (libpff_item_get_record_set_by_index(item, set, &recordSet, &error) != 1 || !recordSet) {
      return properties;
    }
    const RecordSet records(recordSet);
    int count = 0;
    if (libpff_record_set_get_number_of_entries(records.get(), &count, &error) != 1) {
      return properties;
    }
    for (int i = 0; i < count; ++i) {
      libpff_record_entry_t* entry = nullptr;
      if (libpff_record_set_get_entry_by_index(records.get(), i, &entry, &error) != 1 || !entry) {
        continue;
      }
      Property property;
      property.entry.reset(entry);
      uint32_t id = 0, type = 0;
      if (libpff_record_entry_get_entry_type(entry, &id, &error) != 1 ||
          libpff_record_entry_get_value_type(entry, &type, &error) != 1) {
        continue;
      }
      property.id = static_cast<uint16_t>(id);
      property.type = static_cast<uint16_t>(type);
      properties.push_back(std::move(property));
    }
    return properties;
  }

  // A value's bytes as the file holds them (strings in UTF-16 or the item's code page), or ""
  // when it is unreadable or larger than limit.
  static std::string Value(libpff_record_entry_t* entry, size_t limit) {
    Error error;
    size_t size = 0;
    if (libpff_record_entry_get_data_size(entry, &size, &error) != 1 || size == 0 || size > limit) {
      return {};
    }
    std::string data(size, '\0');
    if (libpff_record_entry_get_data(entry, reinterpret_cast<uint8_t*>(data.data()), size,
                                     &error) != 1) {
      return {};
    }
    return data;
  }

  static bool IsBody(uint16_t id) {
    return id == mapi::kBody || id == mapi::kHtml || id == mapi::kRtfCompressed;
  }

  // Hands one property to the item's text: strings and bodies as MapiText reads them, the
  // one-off entries of binary values (a distribution list's members) as their names and
  // addresses. Gives false when reading should end.
  bool Read(const Property& property, MapiText& text) {
    const uint16_t type = property.type & ~mapi::kMultiValued;
    const bool string = type == mapi::kTypeString8 || type == mapi::kTypeUnicode;
    const bool body = property.id == mapi::kHtml || property.id == mapi::kRtfCompressed;
    if (!string && type != mapi::kTypeBinary) return true;
    if (property.type & mapi::kMultiValued) {
      // A count, the offsets of the values, then the values one after the other.
      const std::string values = Value(property.entry.get(), out_.Room());
      const uint64_t count = values.size() >= 4 ? Le32(values, 0) : 0;
      if (count > (values.size() - 4) / 4) return true;
      for (size_t i = 0; i < count; ++i) {
        const size_t begin = Le32(values, 4 + 4 * i);
        const size_t end = i + 1 < count ? Le32(values, 8 + 4 * i) : values.size();
        if (begin > end || end > values.size()) continue;
        const std::string_view value = std::string_view(values).substr(begin, end - begin);
        if (string) {
          text.Property(property.id, type, value);
        } else {
          text.OneOffEntry(value);
        }
      }
      return !out_.Stopped();
    }
    // Other binary values are read only when small enough to be a one-off entry: a search
    // key or a rendering of an attachment is never one.
    const size_t limit = string || body ? out_.Room() : std::min<size_t>(out_.Room(), 4096);
    const std::string value = Value(property.entry.get(), limit);
    if (string || body) {
      text.Property(property.id, type, value);
    } else {
      text.OneOffEntry(value);
    }
    return !out_.Stopped();
  }

  libpff_file_t* file_;
  ReaderOutput& out_;
  std::optional<uint32_t> ipmSubtree_;
};

struct HandleFree {
  void operator()(libbfio_handle_t* handle) const { libbfio_handle_free(&handle, nullptr); }
};

struct FileFree {
  void operator()(libpff_file_t* file) const {
    libpff_file_close(file, nullptr);
    libpff_file_free(&file, nullptr);
  }
};

// The library's file over bytes in memory, with the handle it reads them through. The members
// end in reverse order: the file, then its handle, then the bytes.
struct OpenedFile {
  std::string copy;  // the bytes, followed by zeros (see PaddedCopy)
  std::unique_ptr<libbfio_handle_t, HandleFree> handle;
  std::unique_ptr<libpff_file_t, FileFree> file;
};

// Opens the file over bytes, which must outlive it; false when the library refuses it.
bool Open(OpenedFile& opened, std::string_view bytes) {
  libbfio_error_t* bfioError = nullptr;
  libbfio_handle_t* handle = nullptr;
  if (libbfio_memory_range_initialize(&handle, &bfioError) != 1) {
    libbfio_error_free(&bfioError);
    return false;
  }
  opened.handle.reset(handle);
  // The library only reads through the handle (it is opened for reading below).
  uint8_t* start = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  if (libbfio_memory_range_set(handle, start, bytes.size(), &bfioError) != 1) {
    libbfio_error_free(&bfioError);
    return false;
  }
  Error error;
  libpff_file_t* file = nullptr;
  if (libpff_file_initialize(&file, &error) != 1) return false;
  if (libpff_file_open_file_io_handle(file, handle, LIBPFF_OPEN_READ, &error) != 1) {
    libpff_file_free(&file, nullptr);
    return false;
  }
  opened.file.reset(file);
  return true;
}

// Files from this size on are opened aside (see Read).
constexpr size_t kOpenAsideBytes = size_t(1) << 20;

// libbfio's reads from memory do not stop at the end of the range: a node or block that a
// damaged file places at its very end is read past it, up to a block's size. The bytes it gets
// are followed by zeros to cover that, and the range stays the file's own size.
constexpr size_t kReadPastEndBytes = size_t(64) << 10;

// The bytes with the zeros after them, in opened's copy; what Open is to be given.
std::string_view PaddedCopy(OpenedFile& opened, std::string_view bytes) {
  opened.copy.reserve(bytes.size() + kReadPastEndBytes);
  opened.copy.assign(bytes);
  opened.copy.append(kReadPastEndBytes, '\0');
  return std::string_view(opened.copy).substr(0, bytes.size());
}

class PstReader : public Reader {
 public:
  PstReader() { QuietLibrary(); }

  // libpff reads through a handle on the bytes in memory: no file is written, whatever the
  // file is nested in.
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    if (bytes.empty()) return;
    if (bytes.size() < kOpenAsideBytes) {
      OpenedFile opened;
      if (Open(opened, PaddedCopy(opened, bytes))) PstWalker(opened.file.get(), out).Walk();
      return;
    }
    // Opening, libpff builds its tree of every item, in a time that grows with the square of
    // their number (seconds for tens of thousands) and heeds no abort. So a large file is opened
    // on a thread of its own while this one asks for a stop (and runs the window's events): a
    // stop leaves that thread behind to finish and clean up alone, on its own copy of the bytes.
    auto opened = std::make_shared<OpenedFile>();
    const std::string_view padded = PaddedCopy(*opened, bytes);
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> done = result->get_future();
    std::thread([opened, padded, result] { result->set_value(Open(*opened, padded)); }).detach();
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      if (out.Stopped()) return;
    }
    if (done.get()) PstWalker(opened->file.get(), out).Walk();
  }
};

}  // namespace

std::unique_ptr<Reader> MakePstReader() {
  return std::make_unique<PstReader>();
}

}  // namespace tessarine
