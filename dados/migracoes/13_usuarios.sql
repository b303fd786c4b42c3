CREATE TRIGGER usuarios_sem_delete BEFORE DELETE ON usuarios
BEGIN
    SELECT RAISE(ABORT, 'usuário não pode ser apagado: desative');
END;

CREATE TRIGGER usuarios_ultimo_dono AFTER UPDATE OF perfil, ativo ON usuarios
WHEN OLD.perfil = 'dono' AND OLD.ativo = 1 AND (NEW.perfil <> 'dono' OR NEW.ativo = 0)
    AND (SELECT COUNT(*) FROM usuarios WHERE perfil = 'dono' AND ativo = 1) = 0
BEGIN
    SELECT RAISE(ABORT, 'a loja precisa de pelo menos um dono ativo');
END;

CREATE TRIGGER usuarios_login_fixo BEFORE UPDATE OF login ON usuarios
WHEN NEW.login IS NOT OLD.login
BEGIN
    SELECT RAISE(ABORT, 'o login não pode ser alterado');
END;
