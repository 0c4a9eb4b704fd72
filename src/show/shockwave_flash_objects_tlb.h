// The typed wrapper through which a form hosts the Shockwave Flash control.
#pragma once

#include <string>

#include "flashctl/flash_interfaces.h"
#include "forms/ole_control.h"

namespace show {

class TShockwaveFlash : public forms::OleControl {
 public:
  explicit TShockwaveFlash(forms::WinControl* parent);
  ~TShockwaveFlash() override;

  // The movie's full local path: sent as a VT_BSTR converted from the ANSI code page, an empty
  // path as a null string.
  void SetMovie(const std::string& path);
  // The control's IShockwaveFlash, queried once and cached; each caller gets its own counted
  // reference. Raises "Interface not supported" when the control has none.
  flashocx::IShockwaveFlash* DefaultInterface();
  // Starts playback; raises when the control reports a failure.
  void Play();

  // The event slots, in the order of the control-data record's event list.
  forms::OleEventSlot& OnReadyStateChange() { return event_slots_[0]; }
  forms::OleEventSlot& OnProgress() { return event_slots_[1]; }
  forms::OleEventSlot& OnFSCommand() { return event_slots_[2]; }

 protected:
  const forms::OleControlData& InitControlData() override;

 private:
  forms::OleEventSlot event_slots_[3];
  flashocx::IShockwaveFlash* intf_ = nullptr;
};

// The persisted initial state the player's layout gives the control: 170 bytes.
const std::vector<std::uint8_t>& PlayerControlData();

}  // namespace show
