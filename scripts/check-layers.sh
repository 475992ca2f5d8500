#!/bin/sh
# Each folder of the backend includes only the layers below it (see each
# folder's README); the shell sees the base and the event sink's port alone.
# Prints every include that crosses a rule and fails when there is one.
cd "$(dirname "$0")/.." || exit 2
status=0
check() {
  folder=$1
  forbidden=$2
  found=$(grep -rnE "#include \"backend/($forbidden)/" "$folder" --include='*.h' --include='*.cpp')
  if [ -n "$found" ]; then
    echo "$folder may not include backend/{$forbidden}:"
    echo "$found"
    status=1
  fi
}
check backend/base 'prompts|domain|render|checks|usecase|infrastructure|di'
check backend/prompts 'domain|render|checks|usecase|infrastructure|di'
check backend/domain 'render|checks|usecase|infrastructure|di'
check backend/render 'checks|usecase|infrastructure|di'
check backend/checks 'usecase|infrastructure|di'
check backend/usecase 'infrastructure|di'
check backend/infrastructure 'render|checks|usecase|di'
found=$(grep -rn '#include "backend/' shell --include='*.h' --include='*.cpp' |
  grep -v '"backend/base/' | grep -v '"backend/domain/ports/event_sink.h"')
if [ -n "$found" ]; then
  echo "shell may include only backend/base (and the event sink's port):"
  echo "$found"
  status=1
fi
exit $status
