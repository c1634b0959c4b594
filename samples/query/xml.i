DataFile events.xml
