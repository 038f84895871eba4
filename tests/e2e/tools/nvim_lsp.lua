-- Neovim's own LSP client, headless, against `recase --lsp`: opens FILE, waits for the
-- diagnostics, formats the buffer through the server and writes it, and writes the number of
-- diagnostics that arrived to OUT. RECASE_LSP_CMD holds the server's command, one word a line.
local cmd = vim.split(os.getenv('RECASE_LSP_CMD'), '\n', { trimempty = true })
local file = os.getenv('FILE')
local out = os.getenv('OUT')
local function finish(text)
  local f = assert(io.open(out, 'w'))
  f:write(text)
  f:close()
  vim.cmd('qall!')
end
vim.cmd('edit ' .. vim.fn.fnameescape(file))
local config = { name = 'recase', cmd = cmd, root_dir = vim.fn.fnamemodify(file, ':p:h') }
local id
if vim.lsp.start then
  id = vim.lsp.start(config)
else
  id = vim.lsp.start_client(config)
  vim.lsp.buf_attach_client(0, id)
end
if not vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20) then
  finish('no diagnostics\n')
  return
end
local diagnostics = #vim.diagnostic.get(0)
if vim.lsp.buf.format then
  vim.lsp.buf.format({ timeout_ms = 10000, bufnr = 0 })
else
  vim.lsp.buf.formatting_sync(nil, 10000)
end
vim.cmd('write')
finish('diagnostics ' .. diagnostics .. '\n')
