// placeholder until the reader's UTF-8 step lands
