/*
 * Plans a rendering by computing every frame once and grouping equal consecutive frames into runs,
 * then draws those runs on worker threads while the calling thread delivers them in order.
 * PlanFrames uses SameDrawing to find where runs start. FramePipeline::Run shares a ring of
 * `window` slots between the workers and the deliverer; a slot is reused only after its earlier
 * run has been delivered. Every exit from Run goes through `finish`, which stops and joins the
 * workers.
 */
#include "backend/render/frame_pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace zelk::render {

namespace models = domain::models;

const Error& RenderingCancelled() {
  // A function-local static, so every call returns the same object and callers can compare by
  // address.
  static const Error sentinel(codes::RenderCancelled, "rendering cancelled");
  return sentinel;
}

bool SameDrawing(const models::Frame& a, const models::Frame& b) {
  // Elements are compared by position, so the same elements in another order count as a different
  // drawing.
  if (a.elements.size() != b.elements.size()) return false;
  for (size_t i = 0; i < a.elements.size(); ++i) {
    const auto& x = a.elements[i];
    const auto& y = b.elements[i];
    if (x.picturePath != y.picturePath || !(x.drawPosition == y.drawPosition) ||
        x.width != y.width || x.height != y.height || x.zIndex != y.zIndex || !(x.size == y.size) ||
        DrawnWidthFraction(x) != DrawnWidthFraction(y) || !(x.anchor == y.anchor) ||
        x.clipTime != y.clipTime || x.textContent != y.textContent || x.textStyle != y.textStyle ||
        !(x.effect == y.effect) || x.marks != y.marks) {
      return false;
    }
  }
  return true;
}

Result<FramePlan> PlanFrames(IFrameCalculator& calculator, const models::ResourcesData& resources,
                             const models::TimelineData& timeline, const models::VideoConfig& video,
                             const FrameExtras& extras) {
  FramePlan plan;
  plan.frameCount =
      FrameCalculator::FrameCount(FrameCalculator::VideoEndMilliseconds(timeline), video.fps);
  // Each frame is compared with the one just before it, not with its run's start: frames A A B A
  // give run starts 0, 2, 3.
  std::optional<models::Frame> previous;
  for (int64_t i = 0; i < plan.frameCount; ++i) {
    // The first calculation error, in frame order, ends planning.
    auto frame = ZELK_TRY(calculator.CalculateFrame(i, resources, timeline, video, extras));
    if (!previous || !SameDrawing(*previous, frame)) {
      plan.runStarts.push_back(i);
      // Pointers into `frame.elements` stay valid only until `frame` is moved into `previous`.
      // Only run starts are counted, since repeated frames show the same clips.
      std::vector<const std::string*> clips;
      for (const models::DrawElement& element : frame.elements) {
        if (!element.clipTime) continue;
        if (std::none_of(clips.begin(), clips.end(),
                         [&](const std::string* path) { return *path == element.picturePath; })) {
          clips.push_back(&element.picturePath);
        }
      }
      // Counts distinct clip paths, so one clip shown twice counts once.
      plan.clipsOnScreen = std::max(plan.clipsOnScreen, clips.size());
      for (const models::DrawElement& element : frame.elements) {
        for (const std::string& warning : element.warnings) {
          // Keeps each warning once, in the order first seen.
          if (std::find(plan.warnings.begin(), plan.warnings.end(), warning) ==
              plan.warnings.end()) {
            plan.warnings.push_back(warning);
          }
        }
      }
    }
    previous = std::move(frame);
  }
  return plan;
}

Status FramePipeline::Run(const FramePlan& plan, const Work& work, const Deliver& deliver,
                          const std::atomic<bool>& cancelled, size_t window) {
  const size_t runs = plan.runCount();
  if (runs == 0) return Ok();
  // A window of 0 would let no worker take a run.
  window = std::max<size_t>(window, 1);

  struct SlotState {
    size_t run = SIZE_MAX;  // the run drawn into the slot
    bool ready = false;
    std::optional<Error> failure;
  };
  std::vector<Slot> slots(window);
  std::vector<SlotState> states(window);
  std::mutex mutex;
  std::condition_variable changed;
  size_t nextRun = 0;    // the next run a worker takes
  size_t delivered = 0;  // runs handed over so far
  bool stop = false;

  const auto worker = [&] {
    for (;;) {
      size_t run;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] {
          // With window 3 and 2 runs delivered, runs up to 4 may be taken; these land in slots 2,
          // 0 and 1, so no slot still awaiting delivery is overwritten.
          return stop || cancelled || nextRun >= runs || nextRun < delivered + window;
        });
        if (stop || cancelled || nextRun >= runs) return;
        run = nextRun++;
      }
      Slot& slot = slots[run % window];
      // Memory running out while drawing ends this rendering, not the program.
      Status done = Ok();
      try {
        done = work(run, slot);
      } catch (const std::bad_alloc&) {
        // Frame numbers in messages are 1-based.
        done = Fail("out of memory while drawing frame " + std::to_string(plan.runStarts[run] + 1));
      } catch (const std::exception& error) {
        done = Fail(std::string("failed to draw frame ") + std::to_string(plan.runStarts[run] + 1) +
                    ": " + error.what());
      }
      std::lock_guard lock(mutex);
      // Storing the run lets the deliverer tell a finished slot from an older run's state.
      states[run % window] = {run, true, done ? std::nullopt : std::optional<Error>(done.error())};
      changed.notify_all();
    }
  };
  const size_t workerCount =
      std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), runs));
  std::vector<std::thread> workers;
  for (size_t i = 0; i < workerCount; ++i) workers.emplace_back(worker);
  const auto finish = [&](Status result) {
    {
      std::lock_guard lock(mutex);
      stop = true;
      changed.notify_all();
    }
    // Joining is required before the threads are destroyed; a joinable std::thread terminates the
    // program.
    for (auto& thread : workers) thread.join();
    return result;
  };

  for (size_t run = 0; run < runs; ++run) {
    SlotState& state = states[run % window];
    {
      std::unique_lock lock(mutex);
      // Cancelling sets a flag without notifying: look at it now and then.
      while (!(state.ready && state.run == run) && !cancelled)
        changed.wait_for(lock, std::chrono::milliseconds(50));
      if (cancelled) {
        lock.unlock();
        return finish(std::unexpected(RenderingCancelled()));
      }
      // Failures are checked in run order, so a later run failing first is reported only if no
      // earlier run failed.
      if (state.failure) {
        Error failure = *state.failure;
        lock.unlock();
        return finish(std::unexpected(failure));
      }
    }
    Slot& slot = slots[run % window];
    Status handed = Ok();
    try {
      handed = deliver(run, slot);
    } catch (const std::bad_alloc&) {
      handed = Fail("out of memory");
    }
    // Frees the pixels before a worker reuses the slot.
    slot.canvas.reset();
    {
      std::lock_guard lock(mutex);
      // Clearing `ready` keeps the next run for this slot from being mistaken as drawn; raising
      // `delivered` lets a worker take it.
      state = SlotState{};
      delivered = run + 1;
      changed.notify_all();
    }
    if (!handed) return finish(handed);
    if (cancelled) return finish(std::unexpected(RenderingCancelled()));
  }
  return finish(Ok());
}

}  // namespace zelk::render
