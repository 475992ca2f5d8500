// zelk_fake_services: the stand-in Messages API, VOICEVOX engine and
// OpenAI-compatible speech server (under /v1) as one
// process, for the browser journeys and manual trials. It prints
//   fakes: messages=PORT voicevox=PORT speech=PORT
// once both listen on loopback, then serves until SIGTERM or SIGINT.
// A test scripts the model's answers with POST /__control/answers on the
// messages port and reads what was sent with GET /__control/requests.
#include <pthread.h>
#include <signal.h>

#include <cstdio>

#include "tests/fakes/fake_messages_api.h"
#include "tests/fakes/fake_speech_server.h"
#include "tests/fakes/fake_voicevox.h"

int main() {
  // Block the signals before any server thread starts, so that every thread
  // inherits the mask and only sigwait below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  zelk::fakes::FakeMessagesApi messages;
  zelk::fakes::FakeVoiceVox voicevox;
  zelk::fakes::FakeSpeechServer speech;
  if (messages.Port() <= 0 || voicevox.Port() <= 0 || speech.Port() <= 0) {
    std::fprintf(stderr, "fakes: could not listen on a loopback port\n");
    return 1;
  }
  std::printf("fakes: messages=%d voicevox=%d speech=%d\n", messages.Port(), voicevox.Port(), speech.Port());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
