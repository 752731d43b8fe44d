// The option block the host shows in its own dialog: five options with their defaults and ranges,
// taken back from the host and given to the engine at the start of each search.
#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "plugin/plugin.h"
#include "search/search.h"

namespace plugin {

OptionStorage option_storage;
int options_changed = 0, options_applied = 0;
int default_thread_count = 1;
int recapture_extension_switch = 1, futility_switch = 0;

namespace {

struct OptionText {
  const char* name;
  int type, default_value, minimum, maximum;
};
constexpr OptionText kOptions[OPTION_COUNT] = {
    {"Recapture extension", 1, 1, 0, 1},
    {"Futility cutoffs", 1, 0, 0, 1},
    {"Asymmetric evaluation", 1, 1, 0, 1},
    {"Contempt value", 2, 0, -200, 200},
    {"Use processors", 2, 1, 1, 4},
};

// The options' fixed fields as the plug-in hands them out; "Use processors" takes the machine's
// count at Eng1.
OptionText layout[OPTION_COUNT] = {kOptions[0], kOptions[1], kOptions[2], kOptions[3], kOptions[4]};

bool block_ready = false;

// Writes every field of the block that is the plug-in's own (all but the options' changed flags and
// current values). The host is handed the block itself and may have written into it.
void WriteOptionLayout() {
  HostOptionBlock& b = option_storage.block;
  b.size = sizeof(HostOptionBlock);
  b.zero = 0;
  b.count = OPTION_COUNT;
  StoreHostAddress(&b.first, &b, &option_storage.options[0]);
  for (int i = 0; i < OPTION_COUNT; i++) {
    HostOption& o = option_storage.options[i];
    std::snprintf(option_storage.names[i], sizeof option_storage.names[i], "%s", layout[i].name);
    o.size = sizeof(HostOption);
    o.type = static_cast<std::uint32_t>(layout[i].type);
    o.name_length = static_cast<std::uint32_t>(std::strlen(option_storage.names[i]) + 1);
    StoreHostAddress(&o.name, &o, option_storage.names[i]);
    o.value_size = 4;
    o.default_value = layout[i].default_value;
    o.minimum = layout[i].minimum;
    o.maximum = layout[i].maximum;
    if (o.current < o.minimum || o.current > o.maximum) o.current = o.default_value;
  }
}

// The value an engine setting receives: the default, or the host's value when it changed it.
int OptionValue(int i) {
  const HostOption& o = option_storage.options[i];
  const int fallback = i == 4 ? default_thread_count : o.default_value;
  return (options_changed && o.changed) ? o.current : fallback;
}

}  // namespace

void InitializeOptionBlock() {
  if (block_ready) return;
  block_ready = true;
  for (int i = 0; i < OPTION_COUNT; i++) {
    HostOption& o = option_storage.options[i];
    std::memset(&o, 0, sizeof o);
    o.current = layout[i].default_value;
  }
  WriteOptionLayout();
}

void SetProcessorOption(int processors) {
  InitializeOptionBlock();
  if (processors < 1) processors = 1;
  if (processors > 4) processors = 4;
  if (processors > search::CPUS) processors = search::CPUS;
  layout[4].default_value = layout[4].maximum = processors;
  HostOption& o = option_storage.options[4];
  o.default_value = o.current = o.maximum = processors;
  o.changed = 0;
  default_thread_count = processors;
}

HostOptionBlock* GetOptionBlock() {
  InitializeOptionBlock();
  if (host_analysis)
    for (int i = 0; i < 3; i++) option_storage.block.host_words[i] = host_analysis->header.words[2 + i];
  return &option_storage.block;
}

void CopyOptionValues(HostOptionBlock* own, const HostOptionBlock* host) {
  HostOption* mine = static_cast<HostOption*>(ResolveHostAddress(own->first, own));
  const HostOption* theirs = static_cast<const HostOption*>(ResolveHostAddress(host->first, host));
  // No block has more options than the plug-in's own, whatever its count says.
  std::uint32_t n = own->count < host->count ? own->count : host->count;
  if (n > OPTION_COUNT) n = OPTION_COUNT;
  for (std::uint32_t i = 0; i < n; i++) {
    HostOption& o = mine[i];
    const HostOption& h = theirs[i];
    if (o.type != h.type) continue;
    o.changed = h.changed;
    if (o.type > 2) {
      std::memcpy(ResolveHostAddress(static_cast<std::uint32_t>(o.current), &o),
                  ResolveHostAddress(static_cast<std::uint32_t>(h.current), &h), o.value_size);
    } else {
      // A value outside the option's range is held at its nearer end.
      int v = h.current;
      if (v < o.minimum) v = o.minimum;
      if (v > o.maximum) v = o.maximum;
      o.current = v;
    }
  }
}

int TakeHostOptions(const HostOptionBlock* host) {
  InitializeOptionBlock();
  options_changed = 0;
  if (!host) return 0;
  WriteOptionLayout();
  CopyOptionValues(&option_storage.block, host);
  if (option_storage.block.count == 0) return 0;
  for (int i = 0; i < OPTION_COUNT; i++) {
    HostOption& o = option_storage.options[i];
    o.changed = o.current != o.default_value ? 1 : 0;
    if (o.changed) options_changed = 1;
  }
  return OPTION_COUNT * static_cast<int>(sizeof(HostOption));
}

void ApplyOptions() {
  InitializeOptionBlock();
  if (!options_changed && options_applied) return;
  recapture_extension_switch = OptionValue(0);
  futility_switch = OptionValue(1);
  eval::asymmetry_enabled = OptionValue(2);
  search::draw_score = OptionValue(3);
  search::max_threads = OptionValue(4);
  if (options_changed) options_applied = 0;
  else options_applied = 1;
}

}  // namespace plugin
