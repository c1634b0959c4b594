# 1: the word "disk" in the message of an event.
1 /event/msg = '\<disk\>'
# 2: one event of srv1 that moved more than 1000 bytes (both conditions in the same event).
2 /event{/host == 'srv1' AND /size > 1000}
# 3: events of srv3 that are not errors.
3 /event/host == 'srv3' AND /event/kind !== 'error'
